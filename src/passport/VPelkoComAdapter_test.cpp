#include "passport/VPelkoComAdapter.h"

#include <fstream>
#include <thread>

#include "passport/PelkoStub_test.h"
#include "platform/core/app_home.h"
#include "platform/core/run_loop.h"
#include "tests/support/raw_tcp_server.h"
#include "vi/vos/vsi/VSocket.h"

using namespace pelko_test;

namespace {

class Screen : public VPelkoComDelegate {
 public:
  void onPelkoEvent(const VPelkoEvent& e) override { Record(e); }
  void onVerifyCodeImgEvent(const VPelkoEvent& e) override { Record(e); }
  std::vector<VPelkoEvent> events;
  bool offMain = false;

 private:
  void Record(const VPelkoEvent& e) {
    if (!pf::isMainThread()) offMain = true;
    events.push_back(e);
  }
};

class PelkoBridge : public PassportStub {
 protected:
  void SetUp() override {
    PassportStub::SetUp();
    pf::RunLoop::resetMain();
    ASSERT_TRUE(pf::AppHome::setRoot(dir_.string()));
    std::filesystem::create_directories(pf::AppHome::documents());
    screen_ = std::make_shared<Screen>();
    adapter_ = VPelkoComAdapter::initWithAppid_andTpl_andAppKey_andImei_andDelegate("", "", "", "dev-1", screen_);
  }
  void TearDown() override {
    adapter_.reset();
    pf::AppHome::reset();
    PassportStub::TearDown();
  }
  // The one event, delivered by the main loop.
  VPelkoEvent Next() {
    EXPECT_TRUE(pf::RunLoop::main().runUntil([&] { return !screen_->events.empty(); }, 30)) << "no event";
    pf::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(screen_->events.size(), 1u);
    EXPECT_FALSE(screen_->offMain);
    if (screen_->events.empty()) return {};
    VPelkoEvent e = screen_->events.front();
    screen_->events.clear();
    return e;
  }
  std::shared_ptr<Screen> screen_;
  std::shared_ptr<VPelkoComAdapter> adapter_;
};

TEST_F(PelkoBridge, IdentityRulesRefuseWithoutSendingAndFillDefaults) {
  auto bare = VPelkoComAdapter::init();
  bare->setDelegate(screen_);
  EXPECT_FALSE(bare->getSms("138"));  // no device id
  bare->setImei("dev");
  bare->setEnvironmentType(-1);
  EXPECT_FALSE(bare->getSms("138"));
  bare->setEnvironmentType(0);
  bare->setDelegate({});
  EXPECT_FALSE(bare->getSms("138"));
  EXPECT_EQ(server_.requestCount(), 0u);

  server_.route("POST", "/v2/pelko/regdatacheck/", Json(R"({"errno":0})"));
  EXPECT_TRUE(adapter_->regDataCheck_withUserName_andPassWord("138", "u", "pw"));
  EXPECT_EQ(adapter_->appid(), "1");
  EXPECT_EQ(adapter_->tpl(), "lo");
  EXPECT_EQ(adapter_->key(), "7e3a91c4d2f05b86a1e4c7d90b3f25e6");
  EXPECT_TRUE(screen_->events.empty());  // never inside the call
  VPelkoEvent e = Next();
  EXPECT_EQ(e.name, "kRegDataCheckNotification");
  EXPECT_EQ(e.object.text(), "0");
  EXPECT_EQ(e.userInfo["errno"].text(), "0");
  auto req = Requests("/v2/pelko/regdatacheck/").at(0);
  // MD5 of appid=1&clientid=dev-1&clientip=127.0.0.1&fields={"username":"u","password":"pw",
  // "phonenum":"138"}&tpl=lo&sign_key=<kKey>, worked out with md5sum.
  EXPECT_EQ(req.formValue("sig"), "99ce0b9c184855812caf17190a92710b");
  EXPECT_TRUE(adapter_->cancelRequest());
}

TEST_F(PelkoBridge, LoginCarriesAccountKeysOnlyWithSuccess) {
  ServeCertificate();
  auto calls = std::make_shared<std::atomic<int>>(0);
  server_.route("POST", "/v2/pelko/login", [calls](const kltest::RecordedRequest&) {
    return (*calls)++ == 0 ? Json(R"({"errno":110000,"zquss":"zq","uid":42,"ptoken":"pt","weakpass":{"a":1}})")
                           : Json(R"({"errno":4,"needvcode":1,"vcodestr":"vs","zquss":"zq"})");
  });
  ASSERT_TRUE(adapter_->loginWithIsPhone_andUserName_andPassword(0, "demo", "kalimora1"));
  VPelkoEvent ok = Next();
  EXPECT_EQ(ok.name, "kLoginNotification");
  EXPECT_EQ(ok.object.text(), "0");
  EXPECT_EQ(ok.userInfo["errno"].text(), "110000");
  EXPECT_EQ(ok.userInfo["zquss"].text(), "zq");
  EXPECT_EQ(ok.userInfo["uid"].text(), "42");
  EXPECT_FALSE(ok.userInfo.has("weakpass"));  // an object is left out

  ASSERT_TRUE(adapter_->loginWithIsPhone_andUserName_andPassword(0, "demo", "wrong"));
  VPelkoEvent bad = Next();
  EXPECT_EQ(bad.object.text(), "4");
  EXPECT_EQ(bad.userInfo["needvcode"].text(), "1");
  EXPECT_EQ(bad.userInfo["vcodestr"].text(), "vs");
  EXPECT_FALSE(bad.userInfo.has("zquss"));
  EXPECT_EQ(bad.userInfo.size(), 3u);
}

TEST_F(PelkoBridge, SpecialKeysAndFailures) {
  server_.route("GET", "/v2/", Json(R"(cb({"errno":0,"suggnames":["a","b"],"userexsit":1}))"));
  ASSERT_TRUE(adapter_->getSuggestName("ab"));
  VPelkoEvent s = Next();
  ASSERT_EQ(s.userInfo["suggnames"].size(), 2u);
  EXPECT_EQ(s.userInfo["suggnames"][std::size_t{0}].text(), "a");
  EXPECT_EQ(s.userInfo["userexsit"].text(), "1");

  server_.route("GET", "/v2/", Json(R"(cb({"errno":0,"suggnames":[]}))"));
  ASSERT_TRUE(adapter_->getSuggestName("ab"));
  EXPECT_FALSE(Next().userInfo.has("suggnames"));

  server_.route("POST", "/pelko/logout", Json(R"({"errno":0,"zquss":5,"uid":7})"));
  ASSERT_TRUE(adapter_->logout_withPToken_withSToken("z", "p", "s"));
  VPelkoEvent lo = Next();
  EXPECT_FALSE(lo.userInfo.has("zquss"));
  EXPECT_EQ(lo.userInfo["uid"].text(), "7");

  server_.route("POST", "/v2/pelko/center/filluname", Json(R"({"errno":0})"));
  ASSERT_TRUE(adapter_->fillUname_withZquss_withPToken("newname", "zq", "pt"));
  Next();
  auto fill = Requests("/v2/pelko/center/filluname").at(0);
  EXPECT_EQ(fill.formValue("username"), "newname");
  EXPECT_EQ(fill.formValue("zquss"), "zq");

  server_.route("POST", "/v2/pelko/loga", Json(R"({"errno":0,"auth":"x"})"));
  ASSERT_TRUE(adapter_->loga_withPToken_andExTpl_andNeedCrypt("zq", "pt", "", 5));
  EXPECT_EQ(Next().userInfo["auth"].text(), "x");
  EXPECT_EQ(Requests("/v2/pelko/loga").at(0).formValue("needcrypt"), "1");

  int closed = kltest::RawTcpServer::closedPort();
  for (const char* h : {"passport.kalimora.example", "passport2.kalimora.example", "192.0.2.10", "192.0.2.11",
                        "192.0.2.12", "192.0.2.13"})
    pf::net::HostMap::shared().map(h, 0, "127.0.0.1:" + std::to_string(closed));
  ASSERT_TRUE(adapter_->getSms("138"));
  VPelkoEvent net = Next();
  EXPECT_EQ(net.name, "kSmsNotification");
  EXPECT_EQ(net.object.text(), "-200");
  EXPECT_TRUE(net.userInfo.isNull());
  ASSERT_TRUE(adapter_->getVerifyImage("vs"));
  VPelkoEvent pic = Next();
  EXPECT_EQ(pic.name, "kGetVerifyImgNotification");
  EXPECT_TRUE(pic.object.isNull());
}

// Every passport socket is served by one worker thread: once a request made now reaches its
// server, the worker has finished every event it was handling before, and their results are on
// the main thread's queue.
void WaitForTheSocketWorker() {
  kltest::RawTcpServer probe({{kltest::RawStep::read()}});
  auto* http = new _tolvan_vi::CVAsyncHttp;
  http->AddRef();
  ASSERT_EQ(http->Init(), _tolvan_vi::V_OK);
  std::string url = "http://127.0.0.1:" + std::to_string(probe.port()) + "/probe";
  http->RequestGet(_tolvan_vi::CVString(url.c_str()), nullptr);
  EXPECT_TRUE(probe.waitFinished(1, 30));
  http->Release();
}

TEST_F(PelkoBridge, PictureBytesArriveAndAReleasedAdapterDropsItsQueuedEvent) {
  server_.route("GET", "/cgi-bin/genimage", Json("PNGDATA", "image/png"));
  ASSERT_TRUE(adapter_->getVerifyImage("vs"));
  VPelkoEvent pic = Next();
  ASSERT_EQ(pic.object.bytes().size(), 7u);
  EXPECT_EQ(std::string(pic.object.bytes().begin(), pic.object.bytes().end()), "PNGDATA");

  // The client hangs up on a complete reply while it hands the reply on; once the worker is past
  // that, the second picture's event waits on the main thread's queue (the loop does not run
  // here) when the adapter goes: the adapter must drop it.
  kltest::RawTcpServer raw(
      {{kltest::RawStep::read(),
        kltest::RawStep::send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4\r\n\r\nLATE"),
        kltest::RawStep::read()}});
  pf::net::HostMap::shared().map("passport.kalimora.example", 0, "127.0.0.1:" + std::to_string(raw.port()));
  ASSERT_TRUE(adapter_->getVerifyImage("vs"));
  ASSERT_TRUE(raw.waitFinished(1, 30));
  WaitForTheSocketWorker();
  adapter_.reset();
  pf::RunLoop::main().runUntil([&] { return !screen_->events.empty(); }, 0.5);
  EXPECT_TRUE(screen_->events.empty());
}

// A cancel, or a call refused after it cancelled the earlier request of its kind, ends that
// request for the screen: its result, already waiting on the main thread's queue, is dropped.
TEST_F(PelkoBridge, NoResultOfACancelledRequestFollowsTheCancel) {
  kltest::RawTcpServer raw({{kltest::RawStep::read(),
                             kltest::RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"errno\":0}"),
                             kltest::RawStep::read()}});
  pf::net::HostMap::shared().map("passport.kalimora.example", 0, "127.0.0.1:" + std::to_string(raw.port()));
  int round = 0;
  for (bool byCancel : {true, false}) {
    SCOPED_TRACE(byCancel ? "cancelled" : "refused");
    screen_->events.clear();
    ASSERT_TRUE(adapter_->getSms("138"));
    ASSERT_TRUE(raw.waitFinished(++round, 30));
    WaitForTheSocketWorker();
    if (byCancel) EXPECT_TRUE(adapter_->cancelRequest());
    else EXPECT_FALSE(adapter_->getSms(""));
    while (pf::RunLoop::main().runOnce()) {
    }
    EXPECT_TRUE(screen_->events.empty());
  }
}

// With every connection of the process taken, a new adapter's requests cannot be set up: each
// call answers NO at once (it answered YES, and no event ever came).
TEST_F(PelkoBridge, WithNoConnectionLeftACallIsRefusedAtOnce) {
  keys_ = MakeKeyPair();  // a certificate on file: the login goes straight to its POST
  std::ofstream(pf::AppHome::documents() + "/ssl_cer") << keys_.certPem;
  std::ofstream(pf::AppHome::documents() + "/ssl_cer_id") << "7";
  auto& man = _tolvan_vi::CVSocketMan::Instance();
  std::vector<std::unique_ptr<_tolvan_vi::CVSocket>> taken;
  for (;;) {
    auto s = std::make_unique<_tolvan_vi::CVSocket>();
    if (!man.AddSocket(s.get())) break;
    taken.push_back(std::move(s));
  }
  auto late = VPelkoComAdapter::initWithAppid_andTpl_andAppKey_andImei_andDelegate("", "", "", "dev-1", screen_);
  EXPECT_FALSE(late->loginWithIsPhone_andUserName_andPassword(0, "demo", "pw"));
  EXPECT_FALSE(late->getSms("138"));
  EXPECT_FALSE(late->getVerifyImage("vs"));
  EXPECT_FALSE(late->logout_withPToken_withSToken("z", "p", "s"));
  late.reset();
  for (auto& s : taken) man.RemoveSocket(s.get());
  EXPECT_FALSE(taken.empty());
}

}  // namespace
