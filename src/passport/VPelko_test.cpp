/*
 * Exercises the passport core through IVPelkoInterface against the stub server of PassportStub.
 * Each test creates an instance, usually has Init accept it, and sends requests. It then checks
 * the forms and targets the server received and the one result the Recorder gets. The cases cover
 * refusal before an accepted Init, argument checks, signing, reply mapping, the two GETs, moving
 * to the next host in production, and cancel and release.
 */
#include "passport/VPelko.h"

#include <algorithm>
#include <fstream>
#include <thread>

#include "passport/PelkoStub_test.h"
#include "tests/support/raw_tcp_server.h"

using namespace _tolvan_vi;
using namespace pelko_test;

namespace {

// Each test gets a fresh core with a 3 s timeout; TearDown releases it unless the test already did
// so and cleared core_.
class PelkoCore : public PassportStub {
 protected:
  void SetUp() override {
    PassportStub::SetUp();
    ASSERT_EQ(PelkoCreateInstance(CVString("tolvan_quenmira_com_pelko_0"), &core_), V_OK);
    core_->SetTimeout(3000);
  }
  void TearDown() override {
    if (core_) core_->Release();
    PassportStub::TearDown();
  }
  // Environment 0 is the default, the one that moves to the next host on failure; an accepting
  // Init answers 1.
  void Init(int env = 0) {
    ASSERT_EQ(core_->Init(env, W("dev-1"), W("lo"), W("1"), W(kKey), Dir()), 1);
  }
  IVPelkoInterface* core_ = nullptr;
};

// Until an Init has been accepted, requests answer -102 and reach no server. An Init with an empty
// app key answers 0 and leaves them refused.
TEST_F(PelkoCore, RequestsWaitForAnAcceptedInit) {
  EXPECT_EQ(core_->GetSmsCode(&recorder_, W("13800000000"), W(""), W("")), -102);
  EXPECT_EQ(core_->Init(0, W("dev"), W("lo"), W("1"), W(""), Dir()), 0);
  EXPECT_EQ(core_->Logout(&recorder_, W("z"), W("p"), W("s")), -102);
  EXPECT_EQ(core_->GetVerifyImage(&recorder_, W("abc")), -102);
  EXPECT_EQ(server_.requestCount(), 0u);
}

// Each case checks one POST: its field names, selected values, and a sig that matches ExpectedSig
// over the form as received. The quoted user name shows fields escaping quotes and backslashes,
// and the logout form has a zqstoken but no client fields.
TEST_F(PelkoCore, EachPostCarriesItsParametersSortedAndSigned) {
  Init();
  CVString token;
  // The token the logout must send: the MD5 hex of the zquss "zq" followed by the key.
  PelkoMd5Hex(W(std::string("zq") + kKey), token);
  for (const char* path : {"/v2/pelko/applyregcode", "/v2/pelko/regdatacheck/", "/v2/pelko/phoneregverify",
                           "/v2/pelko/loga", "/pelko/logout", "/v2/pelko/center/filluname"})
    server_.route("POST", path, Json(R"({"errno":0})"));
  // names is compared as a sorted set; values is checked only for the fields it lists.
  struct Case {
    const char* path;
    std::function<int()> send;
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
  } cases[] = {
      {"/v2/pelko/applyregcode", [&] { return core_->GetSmsCode(&recorder_, W("138"), W(""), W("")); },
       {"appid", "clientid", "clientip", "phonenum", "tpl", "sig"},
       {{"phonenum", "138"}, {"clientid", "dev-1"}, {"clientip", "127.0.0.1"}, {"tpl", "lo"}}},
      {"/v2/pelko/applyregcode", [&] { return core_->GetSmsCode(&recorder_, W("138"), W("vs"), W("ab12")); },
       {"appid", "clientid", "clientip", "phonenum", "tpl", "vcodestr", "verifycode", "sig"},
       {{"vcodestr", "vs"}, {"verifycode", "ab12"}}},
      {"/v2/pelko/regdatacheck/", [&] { return core_->RegDataCheck(&recorder_, W("138"), W("a\"b\\c"), W("pw")); },
       {"appid", "clientid", "clientip", "fields", "tpl", "sig"},
       {{"fields", R"({"username":"a\"b\\c","password":"pw","phonenum":"138"})"}}},
      {"/v2/pelko/regdatacheck/", [&] { return core_->RegDataCheck(&recorder_, W("138"), W(""), W("pw")); },
       {"appid", "clientid", "clientip", "fields", "tpl", "sig"},
       {{"fields", R"({"password":"pw","phonenum":"138"})"}}},
      {"/v2/pelko/phoneregverify",
       [&] { return core_->PhoneRegVerify(&recorder_, W("138"), W(""), W(""), W("pw")); },
       {"appid", "clientid", "clientip", "fields", "passwd", "phonenum", "smscode", "tpl", "sig"},
       {{"fields", "{}"}, {"passwd", "pw"}, {"smscode", ""}}},
      {"/v2/pelko/loga", [&] { return core_->Loga(&recorder_, W("zq"), W("pt"), W(""), 1, 2); },
       {"appid", "clientid", "clientip", "needcrypt", "ptoken", "tpl", "version", "zquss", "sig"},
       {{"needcrypt", "1"}, {"version", "2"}}},
      {"/pelko/logout", [&] { return core_->Logout(&recorder_, W("zq"), W("pt"), W("st")); },
       {"appid", "ptoken", "stoken", "tpl", "zqstoken", "zquss", "sig"}, {{"zqstoken", ToUtf8String(token)}}},
      {"/v2/pelko/center/filluname", [&] { return core_->FillUname(&recorder_, W(""), W(""), W("")); },
       {"appid", "clientid", "clientip", "ptoken", "tpl", "username", "zquss", "sig"}, {}},
  };
  // Each send must answer -101 at once, its {"errno":0} reply must come back as code 0, and
  // exactly one request must reach the path.
  for (auto& c : cases) {
    server_.clearRequests();
    ASSERT_EQ(c.send(), -101) << c.path;
    EXPECT_EQ(recorder_.Wait().code, 0) << c.path;
    auto reqs = Requests(c.path);
    ASSERT_EQ(reqs.size(), 1u) << c.path;
    // The body's order is the HTTP layer's field map; the signature covers the sorted text.
    std::vector<std::string> names = Names(reqs[0].form);
    std::sort(names.begin(), names.end());
    std::sort(c.names.begin(), c.names.end());
    EXPECT_EQ(names, c.names) << c.path;
    for (auto& [n, v] : c.values) EXPECT_EQ(reqs[0].formValue(n), v) << c.path << " " << n;
    EXPECT_EQ(reqs[0].formValue("sig"), ExpectedSig(reqs[0].form, kKey)) << c.path;
    // The key signs the form, but no sign_key value travels in it.
    EXPECT_EQ(reqs[0].formValue("sign_key"), "");
  }
}

// Each missing argument answers -103 at once: no request goes out and the listener gets nothing.
TEST_F(PelkoCore, MissingArgumentsAnswerBadParameters) {
  Init();
  EXPECT_EQ(core_->GetSmsCode(&recorder_, W(""), W(""), W("")), -103);
  // A vcodestr without its verify code.
  EXPECT_EQ(core_->GetSmsCode(&recorder_, W("138"), W("vs"), W("")), -103);
  EXPECT_EQ(core_->RegDataCheck(&recorder_, W(""), W("u"), W("pw")), -103);
  // An empty password.
  EXPECT_EQ(core_->PhoneRegVerify(&recorder_, W("138"), W("1"), W("u"), W("")), -103);
  EXPECT_EQ(core_->GetVerifyImage(&recorder_, W("")), -103);
  EXPECT_EQ(core_->GetSuggestName(&recorder_, W("")), -103);
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_EQ(recorder_.Count(), 0u);
}

TEST_F(PelkoCore, RepliesBecomeCodesAndBundles) {
  Init();
  // Each reply body paired with the code it must give. Unparsable text and the empty body both
  // give -100; the empty one gets it from OnResult's body check, before any parse.
  const std::pair<const char*, int> replies[] = {
      {R"({"errno":110000,"zquss":"Z\u4e2d"})", 0}, {R"({"errno":110031})", 110031}, {R"({"errno":"x"})", -100},
      {"not json", -100},                            {R"({"errno":3})", -100},          {"", -100}};
  for (auto& [body, code] : replies) {
    server_.route("POST", "/v2/pelko/loga", Json(body));
    ASSERT_EQ(core_->Loga(&recorder_, W("z"), W("p"), W(""), 0, 2), -101);
    Result r = recorder_.Wait();
    EXPECT_EQ(r.code, code) << body;
    if (code == 0) {
      EXPECT_EQ(r.fields["errno"], "110000");
      EXPECT_EQ(r.fields["zquss"], "Z\xe4\xb8\xad");
    }
  }
  // The logout reads errno through its own mapping.
  server_.route("POST", "/pelko/logout", Json(R"({"errno":"2"})"));
  ASSERT_EQ(core_->Logout(&recorder_, W("z"), W("p"), W("s")), -101);
  EXPECT_EQ(recorder_.Wait().code, -302);
}

TEST_F(PelkoCore, PictureAndSuggestionGets) {
  Init();
  // The image body contains a NUL and must reach the callback byte for byte with code 0. The
  // target shows the code string after the '?'.
  server_.route("GET", "/cgi-bin/genimage", Json(std::string("\x89PNG\0x", 6), "image/png"));
  ASSERT_EQ(core_->GetVerifyImage(&recorder_, W("c0de")), -101);
  Result r = recorder_.Wait();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.bytes, std::string("\x89PNG\0x", 6));
  EXPECT_EQ(Requests("/cgi-bin/genimage").at(0).target, "/cgi-bin/genimage?c0de");

  // The code string is the server's: it travels encoded and adds no header of its own.
  server_.clearRequests();
  // CR and LF are percent-encoded with the rest, so the server sees no X-Injected header.
  ASSERT_EQ(core_->GetVerifyImage(&recorder_, W("c0de\r\nX-Injected: yes")), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
  auto sent = Requests("/cgi-bin/genimage").at(0);
  EXPECT_EQ(sent.target, "/cgi-bin/genimage?c0de%0D%0AX%2DInjected%3A%20yes");
  EXPECT_EQ(sent.header("X-Injected"), "");

  // The suggestion reply comes wrapped in cb(...), and the space in the user name is sent as %20.
  server_.route("GET", "/v2/", Json(R"(cb({"errno":0,"userexsit":1}))"));
  ASSERT_EQ(core_->GetSuggestName(&recorder_, W("a b")), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
  EXPECT_EQ(Requests("/v2/").at(0).target, "/v2/?regnamesugg&username=a%20b");
}

TEST_F(PelkoCore, ProductionTriesTheNextHostAndRemembersIt) {
  int closed = kltest::RawTcpServer::closedPort();
  auto& map = pf::net::HostMap::shared();
  map.map("passport.kalimora.example", 0, "127.0.0.1:" + std::to_string(closed));
  map.map("passport2.kalimora.example", 0, server_.address());
  server_.route("POST", "/v2/pelko/loga", Json(R"({"errno":0,"auth":"a"})"));
  Init();
  ASSERT_EQ(core_->Loga(&recorder_, W("z"), W("p"), W(""), 0, 2), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
  EXPECT_EQ(Requests("/v2/pelko/loga").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "dms.bin"));
  EXPECT_EQ(ToUtf8String(PelkoCurrentDomain()), "http://passport2.kalimora.example");
}

// The collected body passes its limit with the read that completes the reply: that request ends,
// the next host is asked, and the one result comes from there.
TEST_F(PelkoCore, AReplyPastTheLimitOnItsLastReadGoesToTheNextHost) {
  kltest::FixtureServer second;
  ASSERT_TRUE(second.start());
  pf::net::HostMap::shared().map("passport2.kalimora.example", 0, second.address());
  // One byte more than kMaxBody; the longer timeout covers that large body and the request to the
  // second host.
  server_.route("POST", "/v2/pelko/loga", Json(std::string(CVAsyncHttp::kMaxBody + 1, ' ')));
  second.route("POST", "/v2/pelko/loga", Json(R"({"errno":0,"auth":"a"})"));
  core_->SetTimeout(15000);
  Init();
  ASSERT_EQ(core_->Loga(&recorder_, W("z"), W("p"), W(""), 0, 2), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
  EXPECT_EQ(second.requestCount(), 1u);
}

// With all six hosts on a closed port, the request ends in a single -200.
TEST_F(PelkoCore, EveryHostFailingEndsInOneNetworkFailure) {
  int closed = kltest::RawTcpServer::closedPort();
  auto& map = pf::net::HostMap::shared();
  for (const char* h : {"passport.kalimora.example", "passport2.kalimora.example", "192.0.2.10", "192.0.2.11",
                        "192.0.2.12", "192.0.2.13"})
    map.map(h, 0, "127.0.0.1:" + std::to_string(closed));
  Init();
  ASSERT_EQ(core_->Loga(&recorder_, W("z"), W("p"), W(""), 0, 2), -101);
  EXPECT_EQ(recorder_.Wait().code, -200);
}

// Environment 1 does not move to another host: the first failure is reported as -200 and no
// dms.bin is written.
TEST_F(PelkoCore, TestEnvironmentReportsTheFirstFailure) {
  pf::net::HostMap::shared().map("passport-rd.kalimora.example", 0,
                                 "127.0.0.1:" + std::to_string(kltest::RawTcpServer::closedPort()));
  Init(1);
  ASSERT_EQ(core_->FillUname(&recorder_, W("z"), W("p"), W("u")), -101);
  EXPECT_EQ(recorder_.Wait().code, -200);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "dms.bin"));
}

// A Cancel on the core lets the loga request finish with code 0, while the SMS request gives no
// event within 0.5 s. Then a second GetSmsCode cancels the first, which is still delayed, and a
// result comes through.
TEST_F(PelkoCore, CancelStopsAllButTheTokenRequestsAndASecondCallReplacesTheFirst) {
  Init();
  kltest::Fault slow;
  slow.delay = 0.5;
  for (const char* path : {"/v2/pelko/loga", "/v2/pelko/applyregcode"}) {
    server_.fault("POST", path, slow);
    server_.route("POST", path, Json(R"({"errno":0})"));
  }
  Recorder loga;
  ASSERT_EQ(core_->Loga(&loga, W("z"), W("p"), W(""), 0, 2), -101);
  ASSERT_EQ(core_->GetSmsCode(&recorder_, W("138"), W(""), W("")), -101);
  ASSERT_TRUE(server_.waitForRequests(2));
  // Cancel answers 0.
  EXPECT_EQ(core_->Cancel(), 0);
  EXPECT_EQ(loga.Wait().code, 0);
  EXPECT_TRUE(recorder_.NoneWithin(0.5));

  ASSERT_EQ(core_->GetSmsCode(&recorder_, W("138"), W(""), W("")), -101);
  ASSERT_EQ(core_->GetSmsCode(&recorder_, W("139"), W(""), W("")), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
}

TEST_F(PelkoCore, ReleasingTheCoreStopsRequestsInFlight) {
  Init();
  kltest::Fault slow;
  slow.delay = 0.5;
  server_.fault("POST", "/v2/pelko/loga", slow);
  server_.route("POST", "/v2/pelko/loga", Json(R"({"errno":0})"));
  ASSERT_EQ(core_->Loga(&recorder_, W("z"), W("p"), W(""), 0, 2), -101);
  ASSERT_TRUE(server_.waitForRequests(1));
  // Releasing the core while the reply is delayed must leave the recorder without any event for 1
  // s.
  core_->Release();
  core_ = nullptr;
  EXPECT_TRUE(recorder_.NoneWithin(1.0));  // past the reply's delay
}

}  // namespace
