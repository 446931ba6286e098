/*
 * Tests the passport helpers with GoogleTest. Each test gets a fresh VInit, a reset DomainState,
 * and its own temporary folder named by process id and test name, all undone in TearDown. WriteDms
 * writes the same little-endian time-then-index layout as SaveLocked, optionally cut short, so
 * load cases can be built byte by byte. The RSA test encrypts under a certificate made by
 * pelko_test::MakeKeyPair and checks the result by decrypting with pelko_test::Decrypt. The
 * state-file tests follow loading, deletion and switching through "dms.bin".
 */
#include "passport/PelkoUtil.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "passport/PelkoTestSupport.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/VInit.h"

using namespace _tolvan_vi;

namespace {

class PelkoUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VInit(), 1);
    PelkoResetDomainState();
    dir_ = std::filesystem::temp_directory_path() / ("pelko_util_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    PelkoResetDomainState();
    std::filesystem::remove_all(dir_);
    VUnInit();
  }
  // The trailing slash is needed because PelkoLoadDomainState appends "dms.bin" directly to this
  // text.
  CVString Dir() const { return CVString((dir_.string() + "/").c_str()); }
  std::filesystem::path Dms() const { return dir_ / "dms.bin"; }
  // With size below 8, only the first size bytes are written, giving a short file.
  void WriteDms(unsigned t, int idx, size_t size = 8) {
    unsigned char b[8];
    for (int i = 0; i < 4; ++i) {
      b[i] = static_cast<unsigned char>(t >> (8 * i));
      b[4 + i] = static_cast<unsigned char>(static_cast<unsigned>(idx) >> (8 * i));
    }
    std::ofstream(Dms(), std::ios::binary).write(reinterpret_cast<char*>(b), static_cast<std::streamsize>(size));
  }
  std::filesystem::path dir_;
};

TEST_F(PelkoUtil, SigningSortsByNameAppendsTheKeyToTheSignedCopyOnlyAndSigLast) {
  PelkoParams p;
  // The duplicate "appid" checks that sorting keeps equal names in order. The value "a&b=c" checks
  // that values are joined unescaped.
  const char* pairs[][2] = {{"tpl", "lo"}, {"appid", "1"}, {"crypttype", "a&b=c"}, {"appid", ""}};
  for (auto& pr : pairs) {
    CVNameValuePair v{CVString(pr[0]), CVString(pr[1])};
    p.Add(v);
  }
  PelkoSignRequest(p, CVString("k3y"));
  // Four inputs plus "sig"; "sign_key" must not appear in the list.
  ASSERT_EQ(p.GetSize(), 5);
  const char* order[] = {"appid", "appid", "crypttype", "tpl", "sig"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ToUtf8String(p[i].name), order[i]);
  EXPECT_EQ(ToUtf8String(p[0].value), "1");  // equal names keep their order
  // MD5 of "appid=1&appid=&crypttype=a&b=c&tpl=lo&sign_key=k3y", worked out with md5sum.
  EXPECT_EQ(ToUtf8String(p[4].value), "597a5d0f2b9491937c0b04902b442211");
}

TEST_F(PelkoUtil, Md5AndBase64MatchKnownValues) {
  CVString out;
  PelkoMd5Hex(CVString("abc"), out);
  EXPECT_EQ(ToUtf8String(out), "900150983cd24fb0d6963f7d28e17f72");
  char* b = PelkoBase64Encode(reinterpret_cast<const unsigned char*>("ab"), 2);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b, "YWI=");
  std::free(b);
  // Null with length 0 must still give an allocated empty string.
  b = PelkoBase64Encode(nullptr, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b, "");
  std::free(b);
  ASSERT_EQ(PelkoBase64OfText(CVString(u"\u00e9"), out), 1);
  EXPECT_EQ(ToUtf8String(out), "w6k=");  // the UTF-8 bytes C3 A9
}

TEST_F(PelkoUtil, ErrnoNormalisation) {
  const int cases[][2] = {{110000, 0},     {110002, 1},      {110032, 257}, {110003, 110003}, {110031, 110031},
                          {-200, -200},     {257, 257},       {110001, -100}, {123456, -100},  {-7, -100},
                          {3, -100},        {210003, 210003}, {0, 0}};
  for (auto& c : cases) {
    int out = 99;
    EXPECT_EQ(PelkoNormalizeErrno(c[0], &out), c[1]) << c[0];
    EXPECT_EQ(out, c[1]);
  }
  EXPECT_EQ(PelkoNormalizeLogoutErrno(2), -302);
  EXPECT_EQ(PelkoNormalizeLogoutErrno(-4), -4);
  EXPECT_EQ(PelkoNormalizeLogoutErrno(-5), -100);
  EXPECT_EQ(PelkoNormalizeLogoutErrno(0), 0);
}

TEST_F(PelkoUtil, ReplyErrnoOfEveryType) {
  const std::pair<const char*, int> cases[] = {
      {R"({"errno":110000})", 0}, {R"({"ERRNO":4})", 4},     {R"({"errno":"2"})", 2},   {R"({"errno":"x"})", -100},
      {R"({"errno":""})", -100},  {R"({"errno":true})", 1}, {R"({"other":1})", -100}, {R"([1])", -100}};
  for (auto& c : cases) {
    cJSON* j = cJSON_Parse(c.first);
    EXPECT_EQ(PelkoReplyCode(j), c.second) << c.first;
    cJSON_Delete(j);
  }
  const std::pair<const char*, int> logout[] = {
      {R"({"errno":"2"})", -302}, {R"({"errno":2})", -302}, {R"({"errno":true})", -100}, {R"({"errno":"ok"})", -100}};
  for (auto& c : logout) {
    cJSON* j = cJSON_Parse(c.first);
    EXPECT_EQ(PelkoReplyLogoutCode(j), c.second) << c.first;
    cJSON_Delete(j);
  }
}

TEST_F(PelkoUtil, UrlsFollowTheCurrentDomainButTheCertificate) {
  CVString url;
  PelkoGetUrl(2, 0, url);
  EXPECT_EQ(ToUtf8String(url), "http://passport.kalimora.example/v2/pelko/regdatacheck/");
  // The empty domain is ignored, so the next one takes effect.
  PelkoSetDomain(CVString(""));
  PelkoSetDomain(CVString("http://other.example"));
  PelkoGetUrl(6, 0, url);
  EXPECT_EQ(ToUtf8String(url), "http://other.example/pelko/logout");
  PelkoGetUrl(8, 0, url);
  EXPECT_EQ(ToUtf8String(url), "http://cert.kalimora.example/sslcrypt/get_last_cert");
  // 11 is outside the endpoint table, so only the host remains.
  PelkoGetUrl(11, 0, url);
  EXPECT_EQ(ToUtf8String(url), "http://other.example");
  PelkoGetUrl(7, 0, url);
  EXPECT_EQ(ToUtf8String(url), "http://other.example/cgi-bin/genimage?");
}

TEST_F(PelkoUtil, UnescapingKeepsUtf8AndShortTails) {
  CVString out;
  PelkoUnescapeUnicode("a\\u4e2dz \xc3\xa9 \\u12", out);
  EXPECT_EQ(ToUtf8String(out), "a\xe4\xb8\xadz \xc3\xa9 \\u12");
  // Two escaped surrogate units together make one four-byte UTF-8 character.
  PelkoUnescapeUnicode("\\ud83d\\ude00!", out);
  EXPECT_EQ(ToUtf8String(out), "\xf0\x9f\x98\x80!");
}

TEST_F(PelkoUtil, RsaEncryptsForTheCertificateKeyAndFailsSoundly) {
  pelko_test::KeyPair keys = pelko_test::MakeKeyPair();
  ASSERT_FALSE(keys.certPem.empty());
  std::string path = (dir_ / "ssl_cer").string();
  std::ofstream(path) << keys.certPem;
  // Each failing call below must leave this value in place.
  CVString out("untouched");
  std::string plain = "p\xc3\xa9ss\x01" "20261212235959";
  ASSERT_EQ(PelkoRsaEncrypt(path.c_str(), reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()), out), 1);
  EXPECT_EQ(pelko_test::Decrypt(keys.keyPem, ToUtf8String(out)), plain);

  // 1024 / 8 - 10 = 118 bytes, one more than the 117 that fit in a 1024-bit block.
  std::string tooLong(1024 / 8 - 10, 'x');
  out = "untouched";
  EXPECT_EQ(PelkoRsaEncrypt(path.c_str(), reinterpret_cast<const unsigned char*>(tooLong.data()), static_cast<int>(tooLong.size()), out), kPelkoRsaTooLong);
  EXPECT_EQ(ToUtf8String(out), "untouched");
  // Unreadable content, a missing file and a null path each give 0, not kPelkoRsaTooLong.
  std::ofstream(path) << "not a certificate";
  EXPECT_EQ(PelkoRsaEncrypt(path.c_str(), reinterpret_cast<const unsigned char*>("x"), 1, out), 0);
  EXPECT_EQ(PelkoRsaEncrypt((dir_ / "none").string().c_str(), reinterpret_cast<const unsigned char*>("x"), 1, out), 0);
  EXPECT_EQ(PelkoRsaEncrypt(nullptr, reinterpret_cast<const unsigned char*>("x"), 1, out), 0);
}

TEST_F(PelkoUtil, StateFileSelectsOrIsDeleted) {
  auto now = static_cast<unsigned>(std::time(nullptr));
  struct Case {
    unsigned t;
    int idx;
    size_t size;
    int answer;
    bool kept;
    int listIndex;  // -1: current domain unchanged
  } cases[] = {  // the 30-day edges one second apart, since the clock may tick during a case
      {now, 2, 8, 1, true, 2},         {now, 3, 8, 1, true, 2},         {now, 4, 8, 0, false, -1},
               {now - 2591999, 1, 8, 1, true, 1}, {now - 2592002, 1, 8, 0, false, -1}, {now, 1, 6, 0, false, -1},
               {now + 100, 1, 8, 0, false, -1}};
  for (const Case& c : cases) {
    PelkoResetDomainState();
    PelkoSetDomain(CVString("http://before.example"));
    WriteDms(c.t, c.idx, c.size);
    EXPECT_EQ(PelkoLoadDomainState(Dir()), c.answer) << c.idx << " " << c.size;
    EXPECT_EQ(std::filesystem::exists(Dms()), c.kept);
    std::string cur = ToUtf8String(PelkoCurrentDomain());
    if (c.listIndex < 0) EXPECT_EQ(cur, "http://before.example");
    else if (c.listIndex == 1) EXPECT_EQ(cur, "http://passport2.kalimora.example");
    else EXPECT_EQ(cur.rfind("http://192.0.2.", 0), 0u) << cur;
  }
}

// A first run has no state file: that is no error for the log. A file that is there but cannot
// be opened still is.
TEST_F(PelkoUtil, AMissingStateFileIsAFirstRunAndLogsNothing) {
  // The load must return 1 and print nothing when no file exists.
  testing::internal::CaptureStdout();
  EXPECT_EQ(PelkoLoadDomainState(Dir()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Longer than the file layer's 255-byte paths, so the open itself fails.
  std::filesystem::path deep = dir_ / std::string(200, 'a') / std::string(100, 'b');
  std::filesystem::create_directories(deep);
  std::ofstream(deep / "dms.bin", std::ios::binary) << "12345678";
  PelkoResetDomainState();
  testing::internal::CaptureStdout();
  EXPECT_EQ(PelkoLoadDomainState(CVString((deep.string() + "/").c_str())), 1);
  // The file layer's open failure is still printed, and the file is kept, not deleted.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("m_hHandle is invalid"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(deep / "dms.bin"));
}

TEST_F(PelkoUtil, SwitchesAreSavedUntilTheListEndsButNotAfterAnInvalidFile) {
  // No file exists, so the path is kept and the first switch creates it.
  ASSERT_EQ(PelkoLoadDomainState(Dir()), 1);
  EXPECT_EQ(PelkoNextDomain(), 1);
  EXPECT_EQ(ToUtf8String(PelkoCurrentDomain()), "http://passport2.kalimora.example");
  ASSERT_TRUE(std::filesystem::exists(Dms()));
  EXPECT_EQ(std::filesystem::file_size(Dms()), 8u);
  EXPECT_EQ(PelkoNextDomain(), 1);
  std::string third = ToUtf8String(PelkoCurrentDomain());
  EXPECT_EQ(PelkoNextDomain(), 1);
  std::string fourth = ToUtf8String(PelkoCurrentDomain());
  // Slots 2 and 3 are always distinct hosts.
  EXPECT_NE(third, fourth);
  EXPECT_EQ(fourth.rfind("http://192.0.2.", 0), 0u);
  // There is no fifth host: the call returns 0 and current stays on the fourth.
  EXPECT_EQ(PelkoNextDomain(), 0);
  EXPECT_EQ(ToUtf8String(PelkoCurrentDomain()), fourth);

  PelkoResetDomainState();
  WriteDms(0, 9);
  // Index 9 is out of range. The file is deleted and the path is cleared, so the next switch still
  // moves hosts but creates no file.
  EXPECT_EQ(PelkoLoadDomainState(Dir()), 0);
  EXPECT_EQ(PelkoNextDomain(), 1);
  EXPECT_FALSE(std::filesystem::exists(Dms()));
}

}  // namespace
