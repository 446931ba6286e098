#include "passport/VLoginHelper.h"

#include <openssl/evp.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <regex>
#include <sstream>

#include "passport/PelkoStub_test.h"
#include "tests/support/reply_gate.h"

using namespace _tolvan_vi;
using namespace pelko_test;

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class PelkoLogin : public PassportStub {
 protected:
  void SetUp() override {
    PassportStub::SetUp();
    NewCore();
  }
  void TearDown() override {
    if (core_) core_->Release();
    PassportStub::TearDown();
  }
  void NewCore() {
    if (core_) core_->Release();
    core_ = nullptr;
    ASSERT_EQ(PelkoCreateInstance(CVString("tolvan_quenmira_com_pelko_0"), &core_), V_OK);
    core_->SetTimeout(3000);
    ASSERT_EQ(core_->Init(0, W("dev-1"), W("lo"), W("1"), W(kKey), Dir()), 1);
  }
  int Login(const std::string& user, const std::string& password, const std::string& vstr = "",
            const std::string& vcode = "") {
    return core_->Login(&recorder_, 0, W(user), W(password), W(vstr), W(vcode), 3);
  }
  void LoginReplies(std::vector<std::string> bodies) {
    auto calls = std::make_shared<std::atomic<size_t>>(0);
    server_.route("POST", "/v2/pelko/login", [calls, bodies](const kltest::RecordedRequest&) {
      size_t i = (*calls)++;
      return Json(bodies[i < bodies.size() ? i : bodies.size() - 1]);
    });
  }
  IVPelkoInterface* core_ = nullptr;
};

TEST_F(PelkoLogin, WithoutCertificateFilesTheCertificateComesFirstThenTheEncryptedLogin) {
  ServeCertificate(7);
  LoginReplies({R"({"errno":0,"zquss":"zq","ptoken":"pt"})"});
  ASSERT_EQ(Login("demo", "p\xc3\xa4ss"), -101);
  Result r = recorder_.Wait();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.fields["zquss"], "zq");
  auto all = server_.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].path, "/sslcrypt/get_last_cert");
  EXPECT_EQ(all[0].method, "GET");
  EXPECT_EQ(all[1].path, "/v2/pelko/login");
  EXPECT_EQ(ReadFile(dir_ / "ssl_cer"), keys_.certPem);
  EXPECT_EQ(ReadFile(dir_ / "ssl_cer_id"), "7");
  const auto& login = all[1];
  EXPECT_EQ(login.formValue("cert_id"), "7");
  EXPECT_EQ(login.formValue("crypttype"), "3");
  EXPECT_EQ(login.formValue("isphone"), "0");
  EXPECT_EQ(login.formValue("login_type"), "3");
  EXPECT_EQ(login.formValue("username"), "demo");
  EXPECT_EQ(login.formValue("sig"), ExpectedSig(login.form, kKey));
  std::string plain = Decrypt(keys_.keyPem, login.formValue("password"));
  EXPECT_TRUE(std::regex_match(plain, std::regex("p\xc3\xa4ss\x01[0-9]{14}"))) << plain;
}

TEST_F(PelkoLogin, CachedCertificateSendsAtOnceAndVerificationCodesTravel) {
  keys_ = MakeKeyPair();
  std::ofstream(dir_ / "ssl_cer") << keys_.certPem;
  std::ofstream(dir_ / "ssl_cer_id") << "12345";
  LoginReplies({R"({"errno":257,"needvcode":1,"vcodestr":"vs","zquss":"hidden"})"});
  EXPECT_EQ(Login("", "pw"), -103);
  EXPECT_EQ(Login("demo", "pw", "vs", ""), -103);
  ASSERT_EQ(Login("demo", "pw", "vs", "Ab12"), -101);
  Result r = recorder_.Wait();
  EXPECT_EQ(r.code, 257);
  EXPECT_EQ(r.fields["vcodestr"], "vs");
  auto all = server_.requests();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].formValue("cert_id"), "12345");
  EXPECT_EQ(all[0].formValue("verifycode"), "Ab12");
  EXPECT_EQ(all[0].formValue("vcodestr"), "vs");
}

TEST_F(PelkoLogin, ARejectedCertificateIsFetchedAgainAndTheLoginResent) {
  ServeCertificate(8);
  LoginReplies({R"({"errno":-5})", R"({"errno":110000,"uid":"1"})"});
  keys_ = MakeKeyPair();  // the certificate on file is not the one the service hands out now
  std::ofstream(dir_ / "ssl_cer") << keys_.certPem;
  std::ofstream(dir_ / "ssl_cer_id") << "3";
  ASSERT_EQ(Login("demo", "pw"), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);  // 110000 is a success
  auto logins = Requests("/v2/pelko/login");
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(Requests("/sslcrypt/get_last_cert").size(), 1u);
  EXPECT_EQ(logins[0].formValue("cert_id"), "3");
  EXPECT_EQ(logins[1].formValue("cert_id"), "8");
}

// A certificate on file that cannot encrypt would refuse every later login, across launches: it
// is dropped and a fresh one fetched once; only when that one fails too is the login refused.
TEST_F(PelkoLogin, ACertificateThatCannotEncryptIsReplacedOnce) {
  ServeCertificate(8);
  LoginReplies({R"({"errno":0})"});
  std::ofstream(dir_ / "ssl_cer") << "stale";
  std::ofstream(dir_ / "ssl_cer_id") << "3";
  ASSERT_EQ(Login("demo", "pw"), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
  EXPECT_EQ(Requests("/sslcrypt/get_last_cert").size(), 1u);
  auto logins = Requests("/v2/pelko/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].formValue("cert_id"), "8");
  EXPECT_TRUE(std::regex_match(Decrypt(keys_.keyPem, logins[0].formValue("password")), std::regex("pw\x01[0-9]{14}")));
  EXPECT_EQ(ReadFile(dir_ / "ssl_cer"), keys_.certPem);
  EXPECT_EQ(ReadFile(dir_ / "ssl_cer_id"), "8");
}

// A password too long for the key is the caller's, not the certificate's: the login is refused,
// nothing goes out, and the certificate stays without a fetch spent on it, whether the login
// waited for a certificate first or found one on file.
TEST_F(PelkoLogin, APasswordTooLongForTheKeyKeepsTheCertificate) {
  ServeCertificate(8);
  LoginReplies({R"({"errno":0})"});
  std::string tooLong(120, 'p');  // with the 15 characters of the time, past a 1024-bit key's 117
  ASSERT_EQ(Login("demo", tooLong), -101);
  EXPECT_EQ(recorder_.Wait().code, -103);
  EXPECT_EQ(Login("demo", tooLong), -103);
  EXPECT_EQ(Login("demo", tooLong), -103);
  EXPECT_EQ(Requests("/sslcrypt/get_last_cert").size(), 1u);
  EXPECT_EQ(Requests("/v2/pelko/login").size(), 0u);
  EXPECT_EQ(ReadFile(dir_ / "ssl_cer"), keys_.certPem);
  EXPECT_EQ(ReadFile(dir_ / "ssl_cer_id"), "8");
  ASSERT_EQ(Login("demo", "pw"), -101);  // a password that fits goes out with that certificate
  EXPECT_EQ(recorder_.Wait().code, 0);
  ASSERT_EQ(Requests("/v2/pelko/login").size(), 1u);
  EXPECT_EQ(Requests("/v2/pelko/login")[0].formValue("cert_id"), "8");
}

// A fetched certificate is checked before it replaces the one on file.
TEST_F(PelkoLogin, AFetchedCertificateThatDoesNotParseIsNotKept) {
  server_.route("GET", "/sslcrypt/get_last_cert", Json(R"({"errno":0,"cert":"-----BEGIN CERTIFICATE-----\nbroken\n","cert_id":9})"));
  ASSERT_EQ(Login("demo", "pw"), -101);
  EXPECT_EQ(recorder_.Wait().code, -105);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ssl_cer"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ssl_cer_id"));
  EXPECT_TRUE(Requests("/v2/pelko/login").empty());
}

// The login's rejection starts the certificate fetch on the worker; the core goes while it is out.
TEST_F(PelkoLogin, ReleasingTheCoreDuringACertificateRetryReportsNothing) {
  keys_ = MakeKeyPair();
  std::ofstream(dir_ / "ssl_cer") << keys_.certPem;
  std::ofstream(dir_ / "ssl_cer_id") << "3";
  LoginReplies({R"({"errno":-5})"});
  ServeCertificate(8);
  kltest::Fault slow;
  slow.delay = 0.5;
  server_.fault("GET", "/sslcrypt/get_last_cert", slow);
  ASSERT_EQ(Login("demo", "pw"), -101);
  ASSERT_TRUE(server_.waitForRequests(2));
  core_->Release();
  core_ = nullptr;
  EXPECT_TRUE(recorder_.NoneWithin(1.0));  // past the certificate's delay
  EXPECT_EQ(Requests("/v2/pelko/login").size(), 1u);
}

// Holds the first result handed over on the worker until a cancel waits for it, or has returned
// without waiting.
struct ResultMeetsCancel {
  static inline std::mutex mutex;
  static inline std::condition_variable cv;
  static inline bool delivering = false, cancelWaits = false, cancelReturned = false;
  static void Reset() {
    std::lock_guard<std::mutex> l(mutex);
    delivering = cancelWaits = cancelReturned = false;
  }
  static void Set(bool& flag) {
    std::lock_guard<std::mutex> l(mutex);
    flag = true;
    cv.notify_all();
  }
  static bool WaitFor(const bool& flag) {
    std::unique_lock<std::mutex> l(mutex);
    return cv.wait_for(l, std::chrono::seconds(30), [&] { return flag; });
  }
  static void OnDeliver(CVAsyncHttp*, bool result) {
    if (!result) return;
    std::unique_lock<std::mutex> l(mutex);
    if (delivering) return;
    delivering = true;
    cv.notify_all();
    EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [] { return cancelWaits || cancelReturned; }));
  }
  static void OnWaiting(CVAsyncHttp*) { Set(cancelWaits); }
};

// A login cancelled while its certificate is on the way (held at the server, answered or failing
// once let go, or being handed over) or while its rejection, which fetches one again, is being
// handed over: the certificate resumed the login, which went out and reported after the cancel
// had answered, and a failing fetch went on to the next host. The next login goes as usual.
TEST_F(PelkoLogin, ACancelledLoginSendsAndReportsNothingMore) {
  enum Moment { kCertificateAtTheServer, kFailingCertificateAtTheServer, kCertificateHandedOver, kRejectionHandedOver };
  const char* names[] = {"certificate held at the server", "failing certificate held at the server",
                         "certificate handed over", "rejection handed over"};
  for (Moment moment : {kCertificateAtTheServer, kFailingCertificateAtTheServer, kCertificateHandedOver,
                        kRejectionHandedOver}) {
    SCOPED_TRACE(names[moment]);
    PelkoResetDomainState();
    for (const char* file : {"ssl_cer", "ssl_cer_id", "dms.bin"}) std::filesystem::remove(dir_ / file);
    NewCore();
    server_.clearRequests();
    LoginReplies({R"({"errno":-5})"});
    const bool atTheServer = moment == kCertificateAtTheServer || moment == kFailingCertificateAtTheServer;
    kltest::Fault fault;
    fault.drop = moment == kFailingCertificateAtTheServer;
    server_.fault("GET", "/sslcrypt/get_last_cert", fault);
    kltest::ReplyGate gate;
    if (atTheServer) {
      server_.route("GET", "/sslcrypt/get_last_cert", gate.holding(CertificateReply(7)));
    } else {
      ServeCertificate(7);
      if (moment == kRejectionHandedOver) {
        std::ofstream(dir_ / "ssl_cer") << keys_.certPem;
        std::ofstream(dir_ / "ssl_cer_id") << "7";
      }
      ResultMeetsCancel::Reset();
      VAsyncHttpHooks hooks;
      hooks.deliver = &ResultMeetsCancel::OnDeliver;
      hooks.waiting = &ResultMeetsCancel::OnWaiting;
      VAsyncHttpSetHooks(hooks);
    }
    Recorder heard;
    ASSERT_EQ(core_->Login(&heard, 0, W("demo"), W("pw"), W(""), W(""), 3), -101);
    if (atTheServer) ASSERT_TRUE(gate.waitForHeld(1));
    else ASSERT_TRUE(ResultMeetsCancel::WaitFor(ResultMeetsCancel::delivering));
    size_t sent = server_.requestCount();
    EXPECT_EQ(core_->Cancel(), 0);
    ResultMeetsCancel::Set(ResultMeetsCancel::cancelReturned);
    gate.open();
    // A resumed login, or a fetch, would go out at once.
    EXPECT_FALSE(server_.waitForRequests(sent + 1, 1.0));
    EXPECT_TRUE(heard.NoneWithin(0.2));
    VAsyncHttpSetHooks({});
    EXPECT_EQ(Requests("/v2/pelko/login").size(), moment == kRejectionHandedOver ? 1u : 0u);
  }
  server_.fault("GET", "/sslcrypt/get_last_cert", {});
  ServeCertificate(7);
  LoginReplies({R"({"errno":0})"});
  server_.clearRequests();
  ASSERT_EQ(Login("demo", "pw"), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
  EXPECT_EQ(Requests("/v2/pelko/login").size(), 1u);
}

TEST_F(PelkoLogin, TheFourthCertificateFailureEndsTheLogin) {
  server_.route("GET", "/sslcrypt/get_last_cert", Json(R"({"errno":1})"));
  ASSERT_EQ(Login("demo", "pw"), -101);
  EXPECT_EQ(recorder_.Wait().code, -105);
  EXPECT_EQ(Requests("/sslcrypt/get_last_cert").size(), 4u);
  EXPECT_TRUE(Requests("/v2/pelko/login").empty());
  // The fetch count lives with the core: the next login fails after its first fetch.
  ASSERT_EQ(Login("demo", "pw"), -101);
  EXPECT_EQ(recorder_.Wait().code, -105);
  EXPECT_EQ(Requests("/sslcrypt/get_last_cert").size(), 5u);
}

TEST_F(PelkoLogin, AReplyWithoutCertificateKeepsTheGoodOne) {
  keys_ = MakeKeyPair();
  std::ofstream(dir_ / "ssl_cer") << keys_.certPem;
  std::ofstream(dir_ / "ssl_cer_id") << "4";
  server_.route("GET", "/sslcrypt/get_last_cert", Json(R"({"errno":0,"cert_id":9})"));
  LoginReplies({R"({"errno":-6})"});
  ASSERT_EQ(Login("demo", "pw"), -101);
  EXPECT_EQ(recorder_.Wait().code, -105);
  EXPECT_EQ(ReadFile(dir_ / "ssl_cer"), keys_.certPem);
  EXPECT_EQ(ReadFile(dir_ / "ssl_cer_id"), "4");
}

TEST_F(PelkoLogin, AResumedLoginWithBadArgumentsStillReports) {
  ServeCertificate();
  ASSERT_EQ(Login("demo", ""), -101);
  EXPECT_EQ(recorder_.Wait().code, -103);
  EXPECT_TRUE(Requests("/v2/pelko/login").empty());
}

TEST_F(PelkoLogin, OtherCryptTypesNeedNoCertificate) {
  LoginReplies({R"({"errno":0})"});
  core_->SetCryptType(1);
  ASSERT_EQ(Login("demo", "p\xc3\xa4"), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
  core_->SetCryptType(2);
  ASSERT_EQ(Login("demo", "pw"), -101);
  EXPECT_EQ(recorder_.Wait().code, 0);
  auto logins = Requests("/v2/pelko/login");
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].formValue("password"), "cMOk");  // Base64 of the UTF-8 bytes 70 C3 A4
  EXPECT_EQ(logins[0].formValue("cert_id"), "");
  for (auto& [n, v] : logins[1].form) EXPECT_NE(n, "password");
  EXPECT_TRUE(Requests("/sslcrypt/get_last_cert").empty());
}

}  // namespace
