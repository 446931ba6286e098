// The forum kit's sequence against the fixture server: the forum page read from its CDATA
// values, the forum liked, the user's own thread opened once and then replied to.
#include "ShareKit/PalvorShareKit.h"

#include <gtest/gtest.h>

#include "ShareKit/ShareManager.h"
#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"

namespace {

using apptest::reply;

constexpr char kPage[] = "/mo/f";
constexpr char kLike[] = "/mo/f/like/commit/add";
constexpr char kThread[] = "/mo/f/commit/thread/add";
constexpr char kReply[] = "/mo/f/commit/post/add";

constexpr char kForumPage[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><page><forum><fid><![CDATA[3141]]></fid>"
    "<fname><![CDATA[维丽莎]]></fname><tbs><![CDATA[ab12cd]]></tbs></forum></page>";

class ForumTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    makeWindow();
    LoginManage::instance()->setSession("10001", "demo", "zq-session", "tolvan");
    server.route("*", kPage, reply(200, kForumPage, "text/xml"));
    server.route("*", kLike, reply(200, R"({"no":221,"error":"already liked"})"));
    server.route("*", kThread, reply(200, R"({"no":0,"data":{"thread_id":"5551"}})"));
    server.route("*", kReply, reply(200, R"({"no":0})"));
  }
  std::shared_ptr<PalvorShareKit> kit() {
    return std::static_pointer_cast<PalvorShareKit>(ShareManager::sharedShareManager()->getShareKitByType(10));
  }
  // Shares once and waits until the step `last` has answered.
  void share(const char* last, std::size_t count) {
    kit()->shareWithText_AndPicture("ignored", nullptr);
    ASSERT_TRUE(waitForRequests(last, count));
    ASSERT_TRUE(finished());
  }
  bool finished() {
    return kltest::runUntil([&] { return !kit()->palvorEngine()->isRunning(); });
  }
  std::string storedThread(const std::string& uid) {
    return pf::UserDefaults::standard().dictionaryForKey(PalVorNetworkEngine::kThreadKey).get(uid).asText();
  }
};

TEST_F(ForumTest, TheFirstShareOpensTheUsersThreadAndTheNextRepliesToIt) {
  EXPECT_EQ(kit()->isAuthValid(), 1) << "the passport session's credentials";
  share(kThread, 1);
  auto page = requestsTo(kPage);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].queryValue("kw"), "test");
  EXPECT_EQ(page[0].queryValue("tn"), "wiseFRSXML");
  EXPECT_NE(page[0].header("Cookie").find("ZQUSS=zq-session"), std::string::npos);
  auto like = requestsTo(kLike);
  ASSERT_EQ(like.size(), 1u);
  const kltest::Pairs likeForm = {{"fid", "3141"}, {"fname", "维丽莎"}, {"ie", "gbk"}, {"tbs", "ab12cd"}, {"uid", ""}};
  EXPECT_EQ(like[0].form, likeForm);
  auto thread = requestsTo(kThread)[0];
  std::vector<std::string> names;
  for (const auto& [name, value] : thread.form) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"fid", "kw", "ie", "rich_text", "floor_num", "tid", "anonymous", "tbs",
                                             "title", "content", "vcode", "vcode_md5"}));
  EXPECT_EQ(thread.formValue("kw"), "维丽莎");
  EXPECT_EQ(thread.formValue("title"), "testPhoto");
  EXPECT_NE(thread.formValue("content").find("pic_type=\"1\""), std::string::npos);
  EXPECT_NE(thread.header("Cookie").find("ZQUSS=zq-session"), std::string::npos);
  EXPECT_EQ(storedThread("10001"), "5551");
  EXPECT_TRUE(requestsTo(kReply).empty());

  // The second share replies in that thread; the forum's name now comes from the page.
  share(kReply, 1);
  EXPECT_EQ(requestsTo(kPage)[1].queryValue("kw"), "维丽莎");
  EXPECT_EQ(requestsTo(kThread).size(), 1u);
  auto answer = requestsTo(kReply)[0];
  EXPECT_EQ(answer.formValue("tid"), "5551");
  EXPECT_EQ(answer.formValue("content"), PalVorNetworkEngine::kReplyContent);
  EXPECT_EQ(std::string(PalVorNetworkEngine::kReplyContent).size(), 26u);

  // Another user never replies in that thread: they open their own.
  LoginManage::instance()->setSession("10002", "other", "zq-other", "tolvan");
  server.route("*", kThread, reply(200, R"({"no":0,"data":{"thread_id":"7777"}})"));
  share(kThread, 2);
  EXPECT_EQ(requestsTo(kReply).size(), 1u);
  EXPECT_EQ(storedThread("10002"), "7777");
  EXPECT_EQ(storedThread("10001"), "5551");
}

TEST_F(ForumTest, RefusedOrUnreadableAnswersEndTheSequence) {
  // A like that is neither 0 nor 221, or not JSON at all: nothing follows.
  for (const char* body : {R"({"no":3})", "<html>busy</html>", R"({"error":"no result key"})"}) {
    server.route("*", kLike, reply(200, body));
    const auto before = requestsTo(kLike).size();
    share(kLike, before + 1);
    EXPECT_TRUE(requestsTo(kThread).empty()) << body;
  }
  // A new thread without an id, or refused, stores nothing.
  server.route("*", kLike, reply(200, R"({"no":0})"));
  for (const char* body : {R"({"no":0,"data":{}})", R"({"no":5,"data":{"thread_id":"9"}})", "not json"}) {
    server.route("*", kThread, reply(200, body));
    const auto before = requestsTo(kThread).size();
    share(kThread, before + 1);
    EXPECT_EQ(storedThread("10001"), "") << body;
  }
  // A broken page likes nothing; plain text values leave the fields empty, and the like is sent.
  server.route("*", kPage, reply(200, "<page><fid>1</page>", "text/xml"));
  const auto likes = requestsTo(kLike).size();
  kit()->shareWithText_AndPicture("x", nullptr);
  ASSERT_TRUE(finished());
  EXPECT_EQ(requestsTo(kLike).size(), likes);
  server.route("*", kPage, reply(200, "<page><fid>1</fid><fname>n</fname><tbs>t</tbs></page>", "text/xml"));
  share(kLike, likes + 1);
  EXPECT_EQ(requestsTo(kLike).back().formValue("fid"), "");
  EXPECT_EQ(requestsTo(kLike).back().formValue("tbs"), "");
  EXPECT_EQ(kit()->palvorEngine()->fname(), "");
}

}  // namespace
