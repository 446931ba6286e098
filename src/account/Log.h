// Log: the rows of the account store. The session table "userLog" holds who is signed in; the
// share table "shareLog" the tokens obtained only to share, one row per source ("tolvan",
// "sina", "qq").
//
// Reads answer a record or a credentials dictionary; a statement that cannot run answers the
// failure (nullptr, a null Value, or NO). Writes run in a transaction of their own and answer
// whether it was committed: a failed statement is rolled back and logged (without its values).
// Any thread (the store's lock); the app uses it from the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/value_fwd.h"

class Log {
 public:
  static std::shared_ptr<Log> create() { return std::shared_ptr<Log>(new Log()); }

  // One userLog row.
  std::int64_t index = 0;
  std::string userID;
  std::string userToken;
  std::string userZquss;
  std::string userPToken;
  std::string userHead;
  std::string userNick;
  std::string userFrom;
  std::string userDate;

  // YES when userLog holds a row.
  static bool isLogin();
  // YES when the first row with that uid has an id above 0.
  static bool isUserID(const std::string& uid);
  static bool createUserInfoLog_userToken_userZquss_pToken_userHead_userNick_userFrom_date(
      const std::string& uid, const std::string& token, const std::string& zquss, const std::string& ptoken,
      const std::string& head, const std::string& nick, const std::string& from, const std::string& date);
  // The session row (the last one read when there are several); an empty record when the table is
  // empty; nullptr when the statement cannot run.
  static std::shared_ptr<Log> findUserInfo();
  // The credentials dictionary (index, userID, token, ptoken, zquss, type, date) of the session
  // row of that source; an empty dictionary when none; null when the statement cannot run.
  static pf::Value findUserInfoType(const std::string& source);
  static bool deleteUser();
  // Empties userLog and writes one row, in one transaction: either the new row alone or the old
  // table, never two session rows.
  static bool replaceUserInfoLog(const std::string& uid, const std::string& token, const std::string& zquss,
                                 const std::string& ptoken, const std::string& head, const std::string& nick,
                                 const std::string& from, const std::string& date);

  static bool createShareLog_token_zquss_pToken_from_date(const std::string& uid, const std::string& token,
                                                          const std::string& zquss, const std::string& ptoken,
                                                          const std::string& from, const std::string& date);
  static pf::Value findShareInfo(const std::string& source);
  static bool deleteShareInfo();
  static bool deleteShare(const std::string& source);
  // Deletes the source's share row and writes the new one, in one transaction.
  static bool replaceShareLog(const std::string& uid, const std::string& token, const std::string& zquss,
                              const std::string& ptoken, const std::string& from, const std::string& date);

 protected:
  Log() = default;
};
