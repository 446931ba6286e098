/*
 * Runs the passport core end to end against the demo server on a loopback port. SetUp builds a
 * temporary root with one PNG, installs the demo routes and starts listening on a thread. It then
 * maps the two passport host names to that port before creating and initializing the core.
 * TearDown undoes this in reverse order. Each core call returns -101 at once, and its result is
 * read from recorder_.Wait().
 */
#include "tools/demo-server/demo_passport.h"

#include <gtest/gtest.h>

#include <thread>

#include "passport/PelkoStub_test.h"
#include "tools/demo-server/demo_server.h"

using namespace pelko_test;

namespace {

namespace fs = std::filesystem;

// The passport core against the demo server, reached under the deployment's host names.
class DemoPassport : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown calls VUnInit, so each test initializes again.
    ASSERT_EQ(VInit(), 1);
    PelkoResetDomainState();
    base_ = fs::temp_directory_path() / ("demo_passport_" + std::to_string(::getpid()));
    fs::create_directories(base_ / "demo/pictures");
    fs::create_directories(base_ / "data");
    // These are the bytes GetVerifyImage must bring back.
    std::ofstream(base_ / "demo/pictures/3001.png", std::ios::binary) << "\x89PNG demo";
    demo::install(server_, base_ / "demo", nullptr);
    // Each connection serves a single request.
    server_.set_keep_alive_max_count(1);
    // Binds any free port, so test runs at the same time do not collide.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    auto& map = pf::net::HostMap::shared();
    map.clear();
    map.setLocalOnly(true);
    // Only these two host names are routed to the local server.
    for (const char* h : {"passport.kalimora.example", "cert.kalimora.example"})
      map.map(h, 0, "127.0.0.1:" + std::to_string(port_));
    ASSERT_EQ(PelkoCreateInstance(CVString("x"), &core_), V_OK);
    ASSERT_EQ(core_->Init(0, W("dev"), W("lo"), W("1"), W(kKey), W((base_ / "data").string() + "/")), 1);
  }
  void TearDown() override {
    // The core is released while the server still runs; only then is the listening thread stopped
    // and joined.
    core_->Release();
    server_.stop();
    thread_.join();
    pf::net::HostMap::shared().clear();
    PelkoResetDomainState();
    fs::remove_all(base_);
    VUnInit();
  }
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  fs::path base_;
  IVPelkoInterface* core_ = nullptr;
  Recorder recorder_;
};

TEST_F(DemoPassport, TheDemoAccountLogsInAndAWrongPasswordIsRefused) {
  ASSERT_EQ(core_->Login(&recorder_, 0, W("demo"), W("kalimora1"), W(""), W(""), 3), -101);
  Result ok = recorder_.Wait();
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.fields["zquss"], "demo-zquss");
  ASSERT_EQ(core_->Login(&recorder_, 0, W("demo"), W("wrong"), W(""), W(""), 3), -101);
  // errno 4 is the server's answer for a known name with the wrong password.
  EXPECT_EQ(recorder_.Wait().code, 4);
}

TEST_F(DemoPassport, RegistrationPictureAndNames) {
  // "demo" is always in the table, so this check answers that the name is taken.
  ASSERT_EQ(core_->RegDataCheck(&recorder_, W("13800000000"), W("demo"), W("pw1234")), -101);
  EXPECT_EQ(recorder_.Wait().code, 110003) << "taken";
  ASSERT_EQ(core_->RegDataCheck(&recorder_, W("13800000000"), W("new"), W("pw1234")), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
  // Any code other than 123456 is refused, and nothing is stored.
  ASSERT_EQ(core_->PhoneRegVerify(&recorder_, W("13800000000"), W("111111"), W("new"), W("pw1234")), -101);
  EXPECT_NE(recorder_.Wait().code, 0);
  ASSERT_EQ(core_->PhoneRegVerify(&recorder_, W("13800000000"), W("123456"), W("new"), W("pw1234")), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
  // The registration added "new" to the running server's table, so this check now answers taken
  // and the login below succeeds with that password.
  ASSERT_EQ(core_->RegDataCheck(&recorder_, W("13800000000"), W("new"), W("pw1234")), -101);
  EXPECT_EQ(recorder_.Wait().code, 110003) << "registered now";
  ASSERT_EQ(core_->Login(&recorder_, 0, W("new"), W("pw1234"), W(""), W(""), 3), -101);
  Result in = recorder_.Wait();
  EXPECT_EQ(in.code, 0);
  EXPECT_EQ(in.fields["uname"], "new");
  ASSERT_EQ(core_->GetVerifyImage(&recorder_, W("vs")), -101);
  EXPECT_EQ(recorder_.Wait().bytes, "\x89PNG demo");
  ASSERT_EQ(core_->GetSuggestName(&recorder_, W("demo")), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
}

}  // namespace
