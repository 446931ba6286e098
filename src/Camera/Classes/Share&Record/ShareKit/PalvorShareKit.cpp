/*
 * Shares to the forum through a chain of tagged HTTP requests run by PalVorNetworkEngine. The
 * kit's share call sets the session cookie and fetches the forum page. The engine parses that XML
 * as its own delegate to fill fid_, fname_ and tbs_. The end of the document sends the like, and
 * an accepted like either replies in the thread stored for the current uid or opens a new thread,
 * whose id is then stored. Every answer is posted to the main thread and routed by tag through
 * requestFinished, while pending_ counts the requests in flight. The kit's text and picture are
 * never used.
 */
#include "ShareKit/PalvorShareKit.h"

#include "ShareKit/ShareConfig.h"
#include "ShareKit/ShareSignIn.h"
#include "account/LoginManage.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"
#include "platform/net/http_client.h"
#include "platform/net/request.h"

namespace {

constexpr double kTimeout = 30;

std::string newThreadContent() {
  // The whole body of a new thread: one picture tag pointing at kForumPictureURL, then two line
  // breaks.
  return std::string("<img pic_type=\"1\" src=\"") + kForumPictureURL + "\" changedsize=\"true\"><br><br>";
}

// Signed-out sessions all read and write the thread stored under the uid "-1".
std::string sessionUid() { return LoginManage::instance()->uid().value_or("-1"); }

}  // namespace

// ---- The kit

void PalvorShareKit::init() { palvorEngine_ = PalVorNetworkEngine::create(); }

void PalvorShareKit::loginAction(const std::shared_ptr<pf::ViewController>& from) {
  startShareOnlySignIn(from, kLoginSourceTolvan);
}

// Signed in when LoginManage holds a dictionary of credentials for kLoginSourceTolvan; any other
// value counts as signed out.
bool PalvorShareKit::isLogin() { return LoginManage::instance()->loginInfo(kLoginSourceTolvan).isDict(); }

// isAuthorizeExpired is always false for this kit, so this answers 1 exactly when isLogin does.
int PalvorShareKit::isAuthValid() { return isLogin() && !isAuthorizeExpired() ? 1 : 0; }

void PalvorShareKit::shareWithText_AndPicture(const std::string&, const std::shared_ptr<const pf::Image>&) {
  // The engine ignores the type, and nothing of this share is passed on; the outcome never reaches
  // the kit's delegate.
  palvorEngine_->requestWithReqByType(1);
}

// ---- The engine

std::shared_ptr<PalVorNetworkEngine> PalVorNetworkEngine::create() {
  // The constructor is protected, so make_shared cannot reach it. Shared ownership is required,
  // because start and the parser delegate use weak_from_this.
  return std::shared_ptr<PalVorNetworkEngine>(new PalVorNetworkEngine());
}

void PalVorNetworkEngine::requestWithReqByType(int) {
  // The cookie is set only for a non-empty zquss. A refused cookie is only logged, and the page is
  // fetched either way.
  if (auto zquss = LoginManage::instance()->zquss(); zquss && !zquss->empty()) {
    pf::net::Cookie cookie{"ZQUSS", *zquss, LoginManage::kPassportCookieDomain, "/"};
    if (!pf::net::HttpClient::shared()->setCookie(cookie)) pf::log::warn("forum: the session cookie was refused");
  }
  requestToGetTBS();
}

void PalVorNetworkEngine::start(const std::shared_ptr<pf::net::Request>& request, int tag) {
  request->setTimeout(kTimeout);
  request->setUseCookies(true);
  // The callbacks hold only a weak reference, so a pending request does not keep the engine alive;
  // answers arriving after the engine is gone are dropped.
  std::weak_ptr<PalVorNetworkEngine> weak = weak_from_this();
  request->setOnFinished([weak, tag](pf::net::Request& r) {
    std::string body = r.response().text();
    pf::onMain([weak, tag, body] {
      if (auto engine = weak.lock()) {
        // The count drops before requestFinished runs, and the next step's start raises it again
        // within the same main-thread task, so isRunning stays true between steps of a chain.
        --engine->pending_;
        engine->requestFinished(tag, body);
      }
    });
  });
  request->setOnFailed([weak, tag](pf::net::Request&) {
    pf::onMain([weak, tag] {
      if (auto engine = weak.lock()) {
        --engine->pending_;
        engine->requestFailed(tag);
      }
    });
  });
  ++pending_;
  // A start the client refuses takes its count back, so isRunning does not stay true for a request
  // that never began.
  if (!pf::net::HttpClient::shared()->start(request)) --pending_;
}

void PalVorNetworkEngine::requestToGetTBS() {
  // fname_ starts as "test" and is replaced by the page's fname, so every later share queries the
  // forum under the name the page gave.
  auto request = pf::net::Request::create(std::string(kForumBaseURL) + "f?kw=" + pf::net::Request::urlEncode(fname_) +
                                          "&tn=wiseFRSXML");
  start(request, TagForumPage);
}

void PalVorNetworkEngine::requestToLike() {
  auto request = pf::net::Request::create(std::string(kForumBaseURL) + "f/like/commit/add");
  request->setFormFormat(pf::net::Request::FormFormat::UrlEncoded);
  request->addField("fid", fid_);
  request->addField("fname", fname_);
  request->addField("ie", "gbk");
  request->addField("tbs", tbs_);
  request->addField("uid", uid_);
  start(request, TagLike);
}

void PalVorNetworkEngine::requestToShare() {
  auto request = pf::net::Request::create(std::string(kForumBaseURL) + "f/commit/thread/add");
  request->setFormFormat(pf::net::Request::FormFormat::UrlEncoded);
  request->addField("fid", fid_);
  request->addField("kw", fname_);
  request->addField("ie", "utf-8");
  request->addField("rich_text", "1");
  request->addField("floor_num", "0");
  request->addField("tid", "0");
  request->addField("anonymous", "0");
  request->addField("tbs", tbs_);
  request->addField("title", kThreadTitle);
  request->addField("content", newThreadContent());
  request->addField("vcode", "");
  request->addField("vcode_md5", "");
  start(request, TagNewThread);
}

void PalVorNetworkEngine::requestToReply() {
  auto request = pf::net::Request::create(std::string(kForumBaseURL) + "f/commit/post/add");
  request->setFormFormat(pf::net::Request::FormFormat::UrlEncoded);
  request->addField("fid", fid_);
  request->addField("kw", fname_);
  request->addField("ie", "utf-8");
  request->addField("rich_text", "1");
  // Only reached when threadIdForSession is non-empty (see requestFinished), so tid is the current
  // user's own thread.
  request->addField("tid", threadIdForSession());
  request->addField("anonymous", "0");
  request->addField("tbs", tbs_);
  request->addField("content", kReplyContent);
  request->addField("vcode", "");
  request->addField("vcode_md5", "");
  start(request, TagReply);
}

std::string PalVorNetworkEngine::threadIdForSession() {
  // A plain text left by an older version says nothing of whose thread it is.
  pf::Value threads = pf::UserDefaults::standard().dictionaryForKey(kThreadKey);
  // A stored value that is not a dictionary, or a dictionary without this uid, yields "" (no
  // thread), which makes the next accepted like open a new thread.
  return threads.isDict() ? threads.get(sessionUid()).asText() : std::string();
}

void PalVorNetworkEngine::storeThreadId(const std::string& threadId) {
  pf::Value threads = pf::UserDefaults::standard().dictionaryForKey(kThreadKey);
  // A non-dictionary value is replaced by an empty dictionary; otherwise the other users' entries
  // are kept and only this uid's entry is overwritten.
  if (!threads.isDict()) threads = pf::Value::dict();
  threads.set(sessionUid(), threadId);
  pf::UserDefaults::standard().set(kThreadKey, threads);
}

void PalVorNetworkEngine::requestFinished(int tag, const std::string& body) {
  // no stays -1 for a body that is not a JSON dictionary or that has no "no" text. For example,
  // "<html>busy</html>" gives -1 and {"no":221} gives 221.
  int no = -1;
  if (auto parsed = pf::json::parse(body); parsed && parsed->isDict())
    no = static_cast<int>(parsed->get("no").asText().empty() ? -1 : parsed->get("no").asInt());
  switch (tag) {
    case TagForumPage: {
      // The page answer is XML, not JSON. parse runs the delegate callbacks below synchronously,
      // and parserDidEndDocument sends the like from inside that call.
      xmlParser_ = std::make_unique<pf::XmlParser>(body);
      xmlParser_->setDelegate(weak_from_this());
      // Holds the engine alive until the parser is reset, even if the last outside owner lets go
      // during the parse.
      auto keep = shared_from_this();
      (void)xmlParser_->parse();
      xmlParser_.reset();
      break;
    }
    case TagLike:
      // A no of 221 goes on just like 0; any other value, including -1, ends the sequence here.
      if (no == 0 || no == 221) {
        if (!threadIdForSession().empty()) requestToReply();
        else requestToShare();
      }
      break;
    case TagNewThread:
      // Only a no of 0 with a non-empty data.thread_id stores anything; otherwise nothing is
      // saved, and the next share opens yet another thread.
      if (no == 0) {
        if (auto parsed = pf::json::parse(body)) {
          std::string threadId = parsed->get("data").get("thread_id").asText();
          if (!threadId.empty()) storeThreadId(threadId);
        }
      }
      break;
    default: break;
  }
}

// A failed request ends the chain silently; the count was already lowered in start's callback.
void PalVorNetworkEngine::requestFailed(int) {}

// The buffer exists only while a document is being parsed; the element callbacks do nothing
// without it.
void PalVorNetworkEngine::parserDidStartDocument(pf::XmlParser&) { elementString_ = std::make_unique<std::string>(); }

void PalVorNetworkEngine::parser_didStartElement(pf::XmlParser&, const std::string&,
                                                 const std::vector<std::pair<std::string, std::string>>&) {
  // Cleared at every element start, and filled only by CDATA, so an element with plain text leaves
  // its field set to "".
  if (elementString_) elementString_->clear();
}

void PalVorNetworkEngine::parser_foundCDATA(pf::XmlParser&, const std::string& block) {
  // Assigned, not appended: the last CDATA block seen before the element ends wins.
  if (elementString_) *elementString_ = block;
}

void PalVorNetworkEngine::parser_didEndElement(pf::XmlParser&, const std::string& name) {
  if (!elementString_) return;
  if (name == "fid") fid_ = *elementString_;
  else if (name == "fname") fname_ = *elementString_;
  else if (name == "tbs") tbs_ = *elementString_;
}

void PalVorNetworkEngine::parserDidEndDocument(pf::XmlParser&) {
  // The like is sent after every completed document, even when fid_ or tbs_ came out empty.
  elementString_.reset();
  requestToLike();
}

// A parse error drops the buffer without sending a like, which ends the sequence.
void PalVorNetworkEngine::parser_parseErrorOccurred(pf::XmlParser&, const pf::Error&) { elementString_.reset(); }
