/*
 * Tests drive the account store through Log and DB against the real SQLite file, then read the
 * file through a second, read-only connection, so schema, file mode and stored values are checked
 * as written. Each fixture test closes the store's connection when it ends. Further tests cover
 * the profile cache kept in user defaults, the passport error text table, the shared settings'
 * defaults and the login request body.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "account/DB.h"
#include "account/Log.h"
#include "account/LoginManage.h"
#include "account/PelkoError.h"
#include "account/PelkoSettings.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/log.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"
#include "tests/support/platform_test.h"

namespace {

class AccountStoreTest : public kltest::PlatformTest {
 protected:
  // Closing here means no test inherits the store's open handle.
  ~AccountStoreTest() override { DB::close(); }

  // The file read with a connection of the test's own.
  static std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    // Each row's first column is collected as text, and a NULL one as "<null>". When the file
    // cannot be opened the result is simply empty, and sqlite3_close also takes the handle that a
    // failed open leaves behind.
    if (sqlite3_open_v2(DB::path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_exec(
          db, sql.c_str(),
          [](void* sink, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(sink)->push_back(values[0] ? values[0] : "<null>");
            return 0;
          },
          &out, nullptr);
    }
    sqlite3_close(db);
    return out;
  }
  // Writes through a read-write connection of its own. A failed ASSERT returns from this helper
  // only, and the calling test goes on.
  static void exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DB::path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }
};

TEST_F(AccountStoreTest, SessionRowSurvivesCloseWithItsSchemaAndOwnerOnlyFile) {
  // A store with no session: isLogin is false, yet findUserInfo still returns a record, with index
  // 0 and an empty uid, rather than nullptr.
  EXPECT_FALSE(Log::isLogin());
  auto empty = Log::findUserInfo();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->index, 0);
  EXPECT_EQ(empty->userID, "");

  ASSERT_TRUE(Log::createUserInfoLog_userToken_userZquss_pToken_userHead_userNick_userFrom_date(
      "10001", "tok", "zq", "", "", "", "tolvan", LoginManage::kPassportDate));
  // The file must be readable and writable by its owner only; masking with 0777 drops the file
  // type bits.
  struct stat st {};
  ASSERT_EQ(::stat(DB::path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The tables are ordered by name, so shareLog comes before userLog.
  EXPECT_EQ(column("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name"),
            (std::vector<std::string>{
                "CREATE TABLE shareLog (id integer primary key, uid text, token text, zquss text, ptoken text, "
                "shareFrom text, date text)",
                "CREATE TABLE userLog (id integer primary key, uid text, token text, zquss text, ptoken text, head "
                "text, nick text, loginFrom text, date text)"}));
  // quote() writes an empty text as '' and a NULL as NULL. Three empty columns therefore give six
  // quote marks, which shows that empty strings are stored as text and not as NULL.
  EXPECT_EQ(column("SELECT quote(ptoken) || quote(head) || quote(nick) FROM userLog"),
            std::vector<std::string>{"''''''"});

  // After the close, the next call makes setup open the existing file. Its CREATE TABLE statements
  // fail there, and the row stays.
  DB::close();
  EXPECT_FALSE(DB::isOpen());
  EXPECT_TRUE(Log::isLogin()) << "reopening runs the CREATE statements again and keeps the rows";
  EXPECT_TRUE(Log::isUserID("10001"));
  EXPECT_FALSE(Log::isUserID("10002"));
  auto row = Log::findUserInfo();
  ASSERT_TRUE(row);
  EXPECT_GT(row->index, 0);
  EXPECT_EQ(row->userToken, "tok");
  EXPECT_EQ(row->userDate, "2912-12-11 19:00:00 +0000");

  // Two rows (a store written by hand): the last one read wins; a replacement leaves one row.
  ASSERT_TRUE(Log::createUserInfoLog_userToken_userZquss_pToken_userHead_userNick_userFrom_date(
      "10002", "t2", "z2", "p2", "h2", "n2", "sina", "d2"));
  EXPECT_EQ(Log::findUserInfo()->userID, "10002");
  // findUserInfoType filters on loginFrom. A source with no row gives an empty dictionary, not a
  // null value.
  auto sina = Log::findUserInfoType("sina");
  EXPECT_EQ(sina["userID"].asText(), "10002");
  EXPECT_EQ(sina["type"].asText(), "sina");
  EXPECT_TRUE(Log::findUserInfoType("qq").isDict());
  EXPECT_TRUE(Log::findUserInfoType("qq").empty());
  // The replace deletes both rows and inserts one.
  ASSERT_TRUE(Log::replaceUserInfoLog("10003", "t3", "z3", "p3", "h3", "n3", "qq", "d3"));
  EXPECT_EQ(column("SELECT uid FROM userLog"), std::vector<std::string>{"10003"});
  ASSERT_TRUE(Log::deleteUser());
  EXPECT_FALSE(Log::isLogin());
}

TEST_F(AccountStoreTest, ShareRowsOnePerSource) {
  EXPECT_TRUE(Log::findShareInfo("sina").empty()) << "no row: an empty dictionary";
  // Each replaceShareLog call first deletes that source's rows, so after the second call only uid
  // s2 is left for its source.
  ASSERT_TRUE(Log::replaceShareLog("s1", "tok1", "s1", "tok1", "sina", "d1"));
  ASSERT_TRUE(Log::replaceShareLog("s2", "tok2", "s2", "tok2", "sina", "d2"));
  // A plain create inserts alongside the other rows, under another source.
  ASSERT_TRUE(Log::createShareLog_token_zquss_pToken_from_date("p", "st", "zq", "pt", "tolvan", "d"));
  EXPECT_EQ(column("SELECT uid FROM shareLog WHERE shareFrom='sina'"), std::vector<std::string>{"s2"});
  auto tolvan = Log::findShareInfo("tolvan");
  EXPECT_EQ(tolvan["userID"].asText(), "p");
  EXPECT_EQ(tolvan["token"].asText(), "st");
  EXPECT_EQ(tolvan["zquss"].asText(), "zq");
  EXPECT_EQ(tolvan["ptoken"].asText(), "pt");
  EXPECT_EQ(tolvan["type"].asText(), "tolvan");
  // deleteShare removes one source's rows only; deleteShareInfo then empties the whole table.
  ASSERT_TRUE(Log::deleteShare("sina"));
  EXPECT_TRUE(Log::findShareInfo("sina").empty());
  EXPECT_FALSE(Log::findShareInfo("tolvan").empty());
  ASSERT_TRUE(Log::deleteShareInfo());
  EXPECT_TRUE(Log::findShareInfo("tolvan").empty());
}

// A trigger makes every insert into userLog abort, so the insert that follows replace's delete
// fails inside the transaction.
TEST_F(AccountStoreTest, AFailedStatementRollsBackAndIsReported) {
  ASSERT_TRUE(Log::replaceUserInfoLog("10001", "tok", "zq", "p", "h", "n", "tolvan", "d"));
  // The store's connection is closed before the test's own connection adds the trigger; the next
  // store call opens the file again.
  DB::close();
  exec("CREATE TRIGGER refuse BEFORE INSERT ON userLog BEGIN SELECT RAISE(ABORT, 'refused'); END");
  std::vector<std::string> lines;
  // Log lines are captured to check that there is exactly one, that it names the operation, and
  // that it does not contain the token value.
  pf::log::setSink([&](const std::string& line) { lines.push_back(line); });
  EXPECT_FALSE(Log::replaceUserInfoLog("10002", "secret-token", "zq2", "p", "h", "n", "sina", "d"));
  pf::log::setSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("replacing the session failed"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("secret-token"), std::string::npos);
  EXPECT_EQ(column("SELECT uid FROM userLog"), std::vector<std::string>{"10001"})
      << "the delete before the failed insert is undone";
  // A plain create fails too, and the count stays at the one earlier row.
  EXPECT_FALSE(Log::createUserInfoLog_userToken_userZquss_pToken_userHead_userNick_userFrom_date(
      "10002", "t", "z", "p", "h", "n", "sina", "d"));
  EXPECT_EQ(column("SELECT count(*) FROM userLog"), std::vector<std::string>{"1"});
}

TEST_F(AccountStoreTest, AFileThatIsNoDatabaseIsAnErrorAndStaysAsItWas) {
  // 4096 bytes of 'x' are written where the store expects its file.
  std::filesystem::create_directories(std::filesystem::path(DB::path()).parent_path());
  const std::string junk(4096, 'x');
  std::ofstream(DB::path(), std::ios::binary) << junk;
  // setup reports the failure with nullptr. The readers then return their failure values: false,
  // nullptr, and a null Value rather than the empty dictionary an empty table gives.
  EXPECT_EQ(DB::setup(), nullptr);
  EXPECT_FALSE(Log::isLogin());
  EXPECT_EQ(Log::findUserInfo(), nullptr);
  EXPECT_TRUE(Log::findShareInfo("sina").isNull());
  EXPECT_FALSE(Log::replaceUserInfoLog("1", "t", "z", "p", "h", "n", "tolvan", "d"));
  // The file is compared byte for byte: the store opens it without truncating and only reads it,
  // so it must be unchanged.
  std::ifstream in(DB::path(), std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, junk);
}

TEST_F(AccountStoreTest, ProfileCacheIsPatchedOnlyOnceStoredAndNeedsItsUid) {
  auto session = LoginManage::instance();
  auto& defaults = pf::UserDefaults::standard();
  session->savePersonInfo_forKey(pf::Value("9"), "PersonInfoFollowingcount");
  EXPECT_TRUE(defaults.objectForKey("PersonInfoEntity").isNull()) << "nothing to patch before a profile";

  auto info = PersonInfoEntity::create();
  info->uid = "10001";
  info->nick_name = "小茉";
  // Once a profile is stored, a field patch changes it, while a null value leaves the nick name as
  // it was.
  session->savePersonInfo(info);
  session->savePersonInfo_forKey(pf::Value("9"), "PersonInfoFollowingcount");
  session->savePersonInfo_forKey(pf::Value(), "PersonInfoNickName");
  auto back = session->getPersonInfo();
  EXPECT_EQ(back->uid, "10001");
  EXPECT_EQ(back->nick_name, "小茉");
  EXPECT_EQ(back->followingCount, "9");

  // The stored dictionary is copied, its uid entry is removed, and the copy is written back,
  // giving a cache without its uid.
  pf::Value stored = defaults.objectForKey("PersonInfoEntity").copy();
  stored.remove("PersonInfoUid");
  defaults.set("PersonInfoEntity", stored);
  EXPECT_EQ(session->getPersonInfo()->nick_name, "") << "without its uid the cache is no profile";
  // The test ends by clearing the entry and releasing the instance it took.
  session->clearPersonInfo();
  EXPECT_TRUE(defaults.objectForKey("PersonInfoEntity").isNull());
  LoginManage::releaseInstance();
}

// Every code of the passport's table, byte for byte, and codes around them that have none.
TEST(PelkoErrorTest, MessagesByteForByteAndUnknownCodes) {
  // Each listed code must map to its exact text. The unlisted codes next to them (3, 5, 7, 256,
  // 110000, 160101, -100, -300, -304) must all give the unknown-error text.
  struct Case {
    long code;
    const char* text;
  } cases[] = {
      {0, "成功"},
      {1, "用户名格式错误"},
      {2, "用户名不存在"},
      {4, "登录密码错误"},
      {6, "验证码不匹配，请重新输入验证码"},
      {16, "对不起，您现在无法登陆(被强反作弊策略直接拒绝)"},
      {257, "请输入验证码"},
      {100001, "通信错误"},
      {100002, "通信错误"},
      {110003, "用户名已存在"},
      {110012, "密码是极弱密码"},
      {110013, "密码格式错误"},
      {110024, "请激活邮箱"},
      {110031, "图片验证码输入错误"},
      {120013, "登陆密码格式错误"},
      {130001, "同一手机校验请求频度过快"},
      {130003, "短信验证码输入错误"},
      {130004, "短信验证码已过期"},
      {130005, "用户名为空"},
      {130007, "用户名不可用"},
      {130010, "密码为空"},
      {130016, "产品线申请下发的短信条数超出预算"},
      {130017, "同一手机申请下发短信次数过多"},
      {130018, "手机号为空"},
      {130019, "手机号格式错误"},
      {130020, "手机号已被绑定"},
      {130021, "短信验证码为空"},
      {130022, "请申请下发短信验证码"},
      {130025, "必填项填写不完整"},
      {140003, "系统错误"},
      {140004, "tpl或appid错误"},
      {140005, "ip授权错误"},
      {140008, "接口版本太老，需要升级至新版接口"},
      {160100, "补填用户名为空"},
      {160102, "zquss为空"},
      {160103, "用户不在线"},
      {160104, "用户已有用户名"},
      {160105, "补填用户的用户名不可用"},
      {160106, "强制下线失败（补填用户名成功，需要用户主动登陆）"},
      {160107, "重新登陆失败（补填用户名成功，需要用户主动登陆）"},
      {160110, "补填用户名格式错误"},
      {160111, "补填用户名已被占用"},
      {-1, "请求错误"},
      {-2, "请求错误"},
      {-105, "网络不给力哦，证书获取失败"},
      {-200, "网络超时"},
      {-301, "用户未登录"},
      {-302, "zqstoken校验失败"},
      {-303, "ptoken失效"},
      {3, "未知错误"},
      {5, "未知错误"},
      {7, "未知错误"},
      {256, "未知错误"},
      {110000, "未知错误"},
      {160101, "未知错误"},
      {-100, "未知错误"},
      {-300, "未知错误"},
      {-304, "未知错误"},
  };
  // The code is printed with each failure so the cases can be told apart.
  for (const auto& c : cases) EXPECT_STREQ(PelkoError::getErrorStrWithCode(c.code), c.text) << c.code;
}

TEST(PelkoSettingsTest, DefaultsUntilTheLaunchStoresTheDeviceId) {
  // The settings are released first, so the defaults come from a new instance and not from one an
  // earlier test changed.
  PelkoSettings::releaseSharedSettings();
  auto settings = PelkoSettings::sharedSettings();
  EXPECT_EQ(settings->imei, "000000000000000");
  EXPECT_EQ(settings->environmentType, 0);
  EXPECT_EQ(settings->appid, "1");
  EXPECT_EQ(settings->tpl, "lo");
  // The app key must be 32 lowercase hex characters; its value itself is not checked.
  EXPECT_EQ(settings->appkey.size(), 32u);
  EXPECT_EQ(settings->appkey.find_first_not_of("0123456789abcdef"), std::string::npos);
  settings->tpl = "changed";
  EXPECT_EQ(PelkoSettings::sharedSettings()->tpl, "changed") << "one shared instance";
  PelkoSettings::releaseSharedSettings();
  EXPECT_EQ(PelkoSettings::sharedSettings()->tpl, "lo") << "released, the settings start afresh";
  // The settings are released at the end as well, leaving no shared instance behind.
  PelkoSettings::releaseSharedSettings();
}

TEST(LoginBodyTest, KeysAndValuesEscapedInOrder) {
  // Each case pairs a dictionary with its exact body: pairs joined by & in insertion order, with
  // keys and values percent-encoded as UTF-8.
  struct Case {
    pf::Value info;
    const char* body;
  } cases[] = {
      {pf::Value::dict(), ""},
      {pf::Value::dict({{"user_name", "demo"}}), "user_name=demo"},
      {pf::Value::dict({{"user_name", "a&b=c"}, {"token", "x+y%z"}, {"nick_name", "路人 甲"}, {"sex", "1"}}),
       "user_name=a%26b%3Dc&token=x%2By%25z&nick_name=%E8%B7%AF%E4%BA%BA%20%E7%94%B2&sex=1"},
  };
  // For example "a&b=c" becomes a%26b%3Dc and "x+y%z" becomes x%2By%25z. A space becomes %20, not
  // +, and an empty dictionary gives an empty body.
  for (const auto& c : cases) EXPECT_EQ(LoginManage::createPostData(c.info), c.body);
  // dateDescription formats seconds since the epoch in UTC, with a +0000 offset.
  EXPECT_EQ(LoginManage::dateDescription(1700000000), "2023-11-14 22:13:20 +0000");
}

}  // namespace
