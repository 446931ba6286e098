// A passport service stub on the fixture server, reached through the host map under the
// deployment's host names, and a listener that records results.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "passport/PelkoTestSupport.h"
#include "passport/PelkoUtil.h"
#include "passport/VPelko.h"
#include "platform/net/host_map.h"
#include "tests/support/fixture_server.h"
#include "vi/vos/vbase/VBundle.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/VInit.h"

namespace pelko_test {

using namespace _tolvan_vi;

inline CVString W(const std::string& utf8) {
  std::u16string units(utf8.size() + 1, u'\0');
  int n = MultiByteToUnicode(kVCodePageUtf8, utf8.data(), static_cast<int>(utf8.size()), units.data());
  units.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return CVString(units.c_str());
}

struct Result {
  int code = 0;
  std::map<std::string, std::string> fields;  // strings and ints of the bundle, as text
  std::string bytes;                          // pictures
  bool hadBytes = false;
};

class Recorder : public IVPelkoEventCallBack, public IVGetVerifyImageCallBack {
 public:
  void OnEvent(int code, CVBundle* bundle) override {
    Result r;
    r.code = code;
    for (const char* key : {"errno", "zquss", "uname", "ptoken", "stoken", "cert_id", "needvcode", "vcodestr"}) {
      CVString k(key);
      int type = bundle ? bundle->GetType(k) : 0;
      if (type == 3) r.fields[key] = ToUtf8String(*bundle->GetString(k));
      else if (type == 1 || type == 2) r.fields[key] = std::to_string(bundle->GetInt(k));
    }
    Push(r);
  }
  void OnEvent(int code, const unsigned char* bytes, int length) override {
    Result r;
    r.code = code;
    r.hadBytes = bytes != nullptr;
    if (bytes) r.bytes.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    Push(r);
  }
  // The one result, waited for with a deadline; no second one may follow soon.
  Result Wait(double seconds = 30) {
    std::unique_lock<std::mutex> l(mutex_);
    EXPECT_TRUE(cv_.wait_for(l, std::chrono::duration<double>(seconds), [&] { return !results_.empty(); }))
        << "no result";
    if (results_.empty()) return {12345, {}, {}, false};
    EXPECT_FALSE(cv_.wait_for(l, std::chrono::milliseconds(300), [&] { return results_.size() > 1; }))
        << "two results";
    Result r = results_.front();
    results_.clear();
    return r;
  }
  // True when no result arrives within the time (a wait on the condition, not a sleep).
  bool NoneWithin(double seconds) {
    std::unique_lock<std::mutex> l(mutex_);
    return !cv_.wait_for(l, std::chrono::duration<double>(seconds), [&] { return !results_.empty(); });
  }
  size_t Count() {
    std::lock_guard<std::mutex> l(mutex_);
    return results_.size();
  }

 private:
  void Push(const Result& r) {
    std::lock_guard<std::mutex> l(mutex_);
    results_.push_back(r);
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Result> results_;
};

// The sig worked out the service's way, apart from the signing code under test: every field but
// "sig" in name order (equal names keep theirs), joined as name=value with "&", then
// "&sign_key=" and the key; MD5 in lower-case hex.
inline std::string ExpectedSig(const kltest::Pairs& form, const std::string& key) {
  kltest::Pairs fields;
  for (const auto& f : form)
    if (f.first != "sig") fields.push_back(f);
  std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& [n, v] : fields) text += (text.empty() ? "" : "&") + n + "=" + v;
  text += "&sign_key=" + key;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

inline std::vector<std::string> Names(const kltest::Pairs& form) {
  std::vector<std::string> out;
  for (const auto& f : form) out.push_back(f.first);
  return out;
}

inline kltest::Reply Json(std::string body, std::string type = "application/json") {
  kltest::Reply r;
  r.body = std::move(body);
  r.contentType = std::move(type);
  return r;
}

constexpr const char* kKey = "7e3a91c4d2f05b86a1e4c7d90b3f25e6";

class PassportStub : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VInit(), 1);
    PelkoResetDomainState();
    ASSERT_TRUE(server_.start());
    auto& map = pf::net::HostMap::shared();
    map.clear();
    map.setLocalOnly(true);
    for (const char* host : {"passport.kalimora.example", "cert.kalimora.example", "passport-rd.kalimora.example"})
      map.map(host, 0, server_.address());
    dir_ = std::filesystem::temp_directory_path() /
           ("pelko_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    pf::net::HostMap::shared().clear();
    server_.stop();
    PelkoResetDomainState();
    std::filesystem::remove_all(dir_);
    VUnInit();
  }
  CVString Dir() const { return W(dir_.string() + "/"); }
  // The certificate service's reply with a certificate made for this test.
  kltest::Reply CertificateReply(int id = 7) {
    keys_ = MakeKeyPair();
    std::string pem;
    for (char c : keys_.certPem) {
      if (c == '\n') pem += "\\n";
      else pem += c;
    }
    return Json("{\"errno\":0,\"cert\":\"" + pem + "\",\"cert_id\":" + std::to_string(id) + "}");
  }
  // The certificate service hands out a certificate made for this test.
  void ServeCertificate(int id = 7) { server_.route("GET", "/sslcrypt/get_last_cert", CertificateReply(id)); }
  std::vector<kltest::RecordedRequest> Requests(const std::string& path) {
    std::vector<kltest::RecordedRequest> out;
    for (auto& r : server_.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  kltest::FixtureServer server_;
  std::filesystem::path dir_;
  KeyPair keys_;
  Recorder recorder_;
};

}  // namespace pelko_test
