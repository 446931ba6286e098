// PalvorShareKit: the share kit of the maker's forum (10). It signs in through the passport
// (share-only) and posts through PalVorNetworkEngine, a small client of the forum's mobile web
// interface: the forum page (XML) gives the forum id, name and form token, the forum is "liked"
// (joined), then the user's own thread is opened with a fixed picture or, once it exists,
// replied to with a fixed text. The text and picture handed in are not posted, and nothing is
// reported to the kit's delegate.
//
// Main thread only; the engine's requests answer on the main thread.
#pragma once

#include <memory>
#include <string>

#include "ShareKit/ShareKitInterface.h"
#include "platform/core/xml_parser.h"

namespace pf::net {
class Request;
}

class PalVorNetworkEngine : public pf::XmlParserDelegate, public std::enable_shared_from_this<PalVorNetworkEngine> {
 public:
  // The request tags: which step answered.
  enum Tag : int { TagLike = 0, TagNewThread = 1, TagReply = 2, TagForumPage = 3 };
  // The user default of the users' threads: a dictionary from the session's uid to the id of the
  // thread that user opened.
  static constexpr char kThreadKey[] = "thread_id";
  static constexpr char kThreadTitle[] = "testPhoto";
  static constexpr char kReplyContent[] = "7c3e9a1f05b24d68e0a1c9f3b7";

  static std::shared_ptr<PalVorNetworkEngine> create();

  // Sets the session cookie and fetches the forum page (the kit passes 1).
  void requestWithReqByType(int type);
  void requestToGetTBS();
  void requestToLike();
  void requestToShare();
  void requestToReply();

  // A finished request's reply (status and body), on the main thread; a failed one ends the run.
  void requestFinished(int tag, const std::string& body);
  void requestFailed(int tag);

  // A request of the sequence is on its way.
  bool isRunning() const { return pending_ > 0; }
  const std::string& fname() const { return fname_; }
  const std::string& fid() const { return fid_; }
  const std::string& tbs() const { return tbs_; }
  const std::string& uid() const { return uid_; }
  void setUid(std::string uid) { uid_ = std::move(uid); }
  // The thread the signed-in user opened, "" when none.
  static std::string threadIdForSession();

  void parserDidStartDocument(pf::XmlParser& parser) override;
  void parserDidEndDocument(pf::XmlParser& parser) override;
  void parser_didStartElement(pf::XmlParser& parser, const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& attributes) override;
  void parser_didEndElement(pf::XmlParser& parser, const std::string& name) override;
  void parser_foundCDATA(pf::XmlParser& parser, const std::string& block) override;
  void parser_parseErrorOccurred(pf::XmlParser& parser, const pf::Error& error) override;

 protected:
  PalVorNetworkEngine() = default;

 private:
  void start(const std::shared_ptr<pf::net::Request>& request, int tag);
  static void storeThreadId(const std::string& threadId);
  std::string fname_ = "test";
  std::string fid_, tbs_, uid_;
  int pending_ = 0;
  std::unique_ptr<pf::XmlParser> xmlParser_;
  std::unique_ptr<std::string> elementString_;
};

class PalvorShareKit : public ShareKitInterface {
 public:
  void loginAction(const std::shared_ptr<pf::ViewController>& from) override;
  bool isLogin() override;
  bool isAuthorizeExpired() override { return false; }
  int isAuthValid() override;
  void shareWithText_AndPicture(const std::string& text, const std::shared_ptr<const pf::Image>& picture) override;
  const std::shared_ptr<PalVorNetworkEngine>& palvorEngine() const { return palvorEngine_; }

 protected:
  friend class ShareKitInterface;
  PalvorShareKit() = default;
  void init() override;

 private:
  std::shared_ptr<PalVorNetworkEngine> palvorEngine_;
};
