// Each social kit against its scripted client stand-in: what it sends, and exactly one outcome
// per share reported to its delegate.
#include <gtest/gtest.h>

#include <random>

#include "ShareKit/ShareKits.h"
#include "ShareKit/ShareManager.h"
#include "ShareKit/ShareTestSupport.h"
#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "platform/social/sina_weibo.h"
#include "platform/social/tencent_oauth.h"
#include "platform/social/tencent_weibo.h"
#include "platform/social/wechat_client.h"

namespace {

using apptest::reply;

// Every WeChat share credit goes to this path. SetUp answers it for all hosts.
constexpr char kCreditPath[] = "/photos/LOGIC/misc/share_credit.php";

// Records each delegate callback as "<word> <type>", so one vector comparison checks both the
// outcome and that there was exactly one.
struct Outcomes : ShareKitDelegate {
  std::vector<std::string> seen;
  void sendMsgSucess(int type) override { seen.push_back("ok " + std::to_string(type)); }
  void sendMsgFailure(int type) override { seen.push_back("fail " + std::to_string(type)); }
  void loginSuccess(int type) override { seen.push_back("in " + std::to_string(type)); }
  void loginFailure(int type) override { seen.push_back("out " + std::to_string(type)); }
};

// A picture whose JPEG stays large at any quality.
std::shared_ptr<pf::Image> noise(int w, int h) {
  // Four bytes per pixel. Every fourth byte is the alpha channel and is kept at 255.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  // A fixed seed keeps the noise, and so the JPEG size, the same on every run.
  std::mt19937 random(7);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random());
  return pf::Image::fromPixels(w, h, std::move(px));
}

class ShareKitsTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    makeWindow();
    // The uid "10001" is checked later in the WeChat credit request.
    LoginManage::instance()->setSession("10001", "demo", "tok", "tolvan");
    server.route("*", kCreditPath, reply(200, R"({"status":0})"));
    outcomes = std::make_shared<Outcomes>();
  }
  template <class Kit>
  std::shared_ptr<Kit> kit(int type) {
    // The static cast relies on the registry making the kit class that belongs to the type asked
    // for.
    auto k = std::static_pointer_cast<Kit>(ShareManager::sharedShareManager()->getShareKitByType(type));
    // Replaces the registry as delegate, so outcomes are recorded instead of shown as heads-up
    // messages.
    k->setDelegate(outcomes);
    return k;
  }
  std::shared_ptr<Outcomes> outcomes;
  std::shared_ptr<pf::Image> picture = pf::Image::create(60, 40, 1.0, pf::Color::red());
};

TEST_F(ShareKitsTest, SinaPostsTheTextAndPictureAndReportsOneOutcomePerUpload) {
  auto sina = kit<SinaShareKit>(ShareKitTypeSinaWeibo);
  // With no stored sign-in for "sina", the kit is not valid and not signed in.
  EXPECT_EQ(sina->isAuthValid(), 0);
  EXPECT_FALSE(sina->isLogin());
  // The arguments are network, token, lifetime in seconds and user id. The kit picks them up
  // without being remade.
  sharetest::storeShareSignIn("sina", "sina-token", 3600, "u9");
  EXPECT_EQ(sina->isAuthValid(), 1);
  EXPECT_EQ(sina->getKitToken(), "sina-token");
  EXPECT_EQ(sina->sinaweibo()->userID(), "u9");

  auto& results = pf::social::SinaWeiboScript::shared().results;
  struct Case {
    const char* what;
    bool answered;
    pf::Value result;
    std::string outcome;
  } cases[] = {{"taken", true, pf::Value::dict({{"id", 5}}), "ok 11"},
               {"refused token", true, pf::Value::dict({{"error_code", 21327}, {"error", "expired_token"}}), "fail 11"},
               {"transport", false, pf::Value(), "fail 11"}};
  for (const auto& c : cases) {
    outcomes->seen.clear();
    results.clear();
    if (c.answered) results[SinaShareKit::kUploadPath] = c.result;
    sina->shareWithText_AndPicture("你好", picture);
    run(0.01);
    EXPECT_EQ(outcomes->seen, std::vector<std::string>{c.outcome}) << c.what;
  }
  // The last request, from the transport case, still carries the text and a decodable picture.
  const auto& sent = sina->sinaweibo()->requests().back();
  EXPECT_EQ(sent.path, "statuses/upload.json");
  EXPECT_EQ(sent.httpMethod, "POST");
  EXPECT_EQ(sent.params.get("status").asText(), "你好");
  EXPECT_TRUE(pf::Image::decode(sent.params.get("pic").bytes()));

  // An expired token is no token; sign-out forgets it and switches the kit off.
  sharetest::storeShareSignIn("sina", "old", -60);
  EXPECT_EQ(sina->isAuthValid(), 0);
  EXPECT_TRUE(sina->isAuthorizeExpired());
  sharetest::storeShareSignIn("sina", "sina-token");
  // Switching sharing on first makes it visible that logout turns it off.
  sina->setShareEnable(true);
  sina->logout();
  EXPECT_FALSE(sina->isLogin());
  EXPECT_FALSE(sina->shareEnable() || sina->synchronizingEnble());
  EXPECT_EQ(sina->getKitToken(), "");
}

TEST_F(ShareKitsTest, QzoneMakesItsAlbumOnceAndUploadsEveryShare) {
  // The sign-in is stored before the kit is first fetched.
  sharetest::storeShareSignIn("qq", "qq-token", 3600, "OPENID");
  auto qzone = kit<QzoneShareKit>(ShareKitTypeQzone);
  EXPECT_EQ(qzone->isAuthValid(), 1);
  EXPECT_TRUE(qzone->shareEnable() && qzone->synchronizingEnble());
  auto& script = pf::social::TencentOAuthScript::shared();
  // One unrelated album, so the list is answered but holds none named kAlbumName.
  script.albums = {pf::Value::dict({{"albumid", "other"}, {"name", "旅行"}})};

  // First share: no album of the app's: it is made, its id taken from the answer, the picture
  // uploaded into it.
  qzone->shareWithText_AndPicture("第一次", picture);
  run(0.01);
  EXPECT_EQ(outcomes->seen, std::vector<std::string>{"ok 12"});
  // Exactly one album was added by the first share.
  ASSERT_EQ(script.albums.size(), 2u);
  EXPECT_EQ(script.albums[1].get("name").asText(), QzoneShareKit::kAlbumName);
  const auto& uploads = qzone->tencentOAuth()->uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].albumid, script.albums[1].get("albumid").asText());
  EXPECT_EQ(uploads[0].photodesc, "第一次");
  EXPECT_EQ(uploads[0].title, "abcdefghiklmnopqrstuvwxyz");

  // A fresh kit finds the album in the list and only uploads.
  pf::NotificationCenter::shared().post(kSuccesForLogout);
  sharetest::storeShareSignIn("qq", "qq-token", 3600, "OPENID");
  qzone = kit<QzoneShareKit>(ShareKitTypeQzone);
  outcomes->seen.clear();
  qzone->shareWithText_AndPicture("第二次", picture);
  run(0.01);
  EXPECT_EQ(outcomes->seen, std::vector<std::string>{"ok 12"});
  EXPECT_EQ(script.albums.size(), 2u);
  // The fresh kit has its own client, so its upload count starts again at 1.
  EXPECT_EQ(qzone->tencentOAuth()->uploads().size(), 1u);

  // A list that was not answered is a failure, never one more album; so is a refused upload.
  for (auto* code : {&script.listAlbumRetCode, &script.uploadRetCode}) {
    pf::NotificationCenter::shared().post(kSuccesForLogout);
    sharetest::storeShareSignIn("qq", "qq-token", 3600, "OPENID");
    qzone = kit<QzoneShareKit>(ShareKitTypeQzone);
    *code = 100030;
    outcomes->seen.clear();
    qzone->shareWithText_AndPicture("x", picture);
    run(0.01);
    EXPECT_EQ(outcomes->seen, std::vector<std::string>{"fail 12"});
    // Neither failure adds an album.
    EXPECT_EQ(script.albums.size(), 2u);
    *code = pf::social::kTencentQzoneOK;
  }
  // Without a session nothing is asked, and that is a failure too.
  (void)Log::deleteShare("qq");
  pf::NotificationCenter::shared().post(kSuccesForLogout);
  qzone = kit<QzoneShareKit>(ShareKitTypeQzone);
  outcomes->seen.clear();
  qzone->shareWithText_AndPicture("x", picture);
  // Checked without run(), so this failure is reported before the call returns.
  EXPECT_EQ(outcomes->seen, std::vector<std::string>{"fail 12"});
}

TEST_F(ShareKitsTest, WeChatSendsAWebPageWithASmallThumbnailAndCreditsADoneShare) {
  auto& client = pf::social::WeChatClient::shared();
  auto wechat = kit<WeChatShareKit>(ShareKitTypeWeChat);
  EXPECT_FALSE(wechat->shareEnable());
  EXPECT_EQ(wechat->isAuthValid(), 0);
  client.setInstalled(true);
  EXPECT_TRUE(wechat->shareEnable());
  EXPECT_EQ(wechat->isAuthValid(), 1);

  // A picture whose JPEG cannot get under 32768 bytes by quality alone still gives a thumbnail.
  ASSERT_TRUE(wechat->shareWithText_AndPicture_toScene("看看", noise(1400, 1400), 1));
  ASSERT_EQ(client.shares().size(), 1u);
  const auto& page = client.shares()[0];
  EXPECT_EQ(page.title, "快来一起玩Velisha~");
  EXPECT_EQ(page.text, "看看");
  EXPECT_FALSE(page.bText);
  EXPECT_EQ(page.scene, pf::social::WeChatScene::Timeline);
  EXPECT_EQ(page.pageURL, "http://t.kalimora.example/app") << "the fixed short link";
  // The size limit holds even for the 1400x1400 noise picture. The decoded thumbnail is also at
  // most 100 pixels wide.
  EXPECT_LE(page.thumbnailJPEG.size(), WeChatShareKit::kThumbnailBytes);
  auto thumb = pf::Image::decode(page.thumbnailJPEG);
  ASSERT_TRUE(thumb);
  EXPECT_LE(thumb->pixelWidth(), 100);
  // The general share entry point hands nothing to WeChat, so the count stays at 1.
  wechat->shareWithText_AndPicture("ignored", picture);
  EXPECT_EQ(client.shares().size(), 1u);

  // The WeChat app's answers: only a done share is credited.
  const std::string scheme = client.appId() + "://platformId=wechat?errCode=";
  // Both answers are accepted as URLs. Only errCode 0 is a done share, so exactly one credit is
  // expected.
  EXPECT_TRUE(ShareManager::sharedShareManager()->handleOpenURL(scheme + "-2"));
  EXPECT_TRUE(ShareManager::sharedShareManager()->handleOpenURL(scheme + "0"));
  ASSERT_TRUE(waitForRequests(kCreditPath, 1));
  // Lets any late second request arrive before the count is checked.
  settle();
  auto credits = requestsTo(kCreditPath);
  ASSERT_EQ(credits.size(), 1u);
  EXPECT_EQ(credits[0].queryValue("channel[]"), "WeChat");
  EXPECT_EQ(credits[0].queryValue("uid"), "10001");
  // The WeChat answer reaches no ShareKitDelegate callback.
  EXPECT_TRUE(outcomes->seen.empty());
}

TEST_F(ShareKitsTest, TencentWeiboSignsInPostsAndForgetsAKeptSignInOnAFreshInstall) {
  auto tcwb = kit<TCWBShareKit>(ShareKitTypeTencentWeibo);
  EXPECT_FALSE(tcwb->shareEnable());
  EXPECT_EQ(tcwb->isAuthValid(), 0);
  // loginAction is passed no controller, so a root view controller is put on the window first.
  window->setRootViewController(pf::ViewController::create());
  tcwb->loginAction(nullptr);
  EXPECT_TRUE(outcomes->seen.empty()) << "the library answers later";
  run(0.01);
  EXPECT_EQ(outcomes->seen, std::vector<std::string>{"in 14"});
  EXPECT_EQ(hudText(), "登录成功");
  EXPECT_EQ(tcwb->isAuthValid(), 1);

  auto& script = pf::social::TencentWeiboScript::shared();
  struct Case {
    bool reaches;
    pf::Value reply;
    std::string outcome;
  } cases[] = {{true, pf::Value::dict({{"ret", 0}}), "ok 14"},
               {true, pf::Value::dict({{"ret", "3"}}), "fail 14"},
               {true, pf::Value::dict({{"msg", "no ret"}}), "fail 14"},
               {false, pf::Value(), "fail 14"}};
  for (const auto& c : cases) {
    outcomes->seen.clear();
    script.postReaches = c.reaches;
    script.postReply = c.reply;
    tcwb->shareWithText_AndPicture("腾讯", picture);
    run(0.01);
    EXPECT_EQ(outcomes->seen, std::vector<std::string>{c.outcome}) << c.reply.description();
  }
  const auto& post = tcwb->weiboEngine()->posts().back();
  EXPECT_EQ(post.format, "json");
  EXPECT_EQ(post.content, "腾讯");
  EXPECT_EQ(post.compatibleFlag, "0");
  EXPECT_EQ(post.extraParams.get("appfrom").asText(), "ios-sdk-2.0-publish");
  EXPECT_TRUE(post.clientIP.empty() && post.longitude.empty() && post.latitude.empty());
  EXPECT_TRUE(pf::Image::decode(post.picture));

  // The sign-in is kept across launches, unless this is the first launch after installing.
  for (int startCount : {2, 1}) {
    pf::UserDefaults::standard().set("StartCount", startCount);
    pf::NotificationCenter::shared().post(kSuccesForLogout);
    auto fresh = kit<TCWBShareKit>(ShareKitTypeTencentWeibo);
    EXPECT_EQ(fresh->isLogin(), startCount != 1) << startCount;
  }
  // A failed sign-in is reported as such.
  script.signIn = pf::social::TencentWeiboScript::SignIn::Cancel;
  outcomes->seen.clear();
  auto again = kit<TCWBShareKit>(ShareKitTypeTencentWeibo);
  again->loginAction(nullptr);
  run(0.01);
  EXPECT_EQ(outcomes->seen, std::vector<std::string>{"out 14"});
}

}  // namespace
