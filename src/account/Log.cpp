/*
 * Reads and writes the store's session table, userLog, and share table, shareLog, through fixed
 * SQL text. Reads take the store's lock, get the connection from DB::setup() and step a Statement.
 * Writes go through transaction(), which runs a list of statements between BEGIN and COMMIT and
 * rolls all of them back when one fails. A successful replace pairs a delete with an insert,
 * leaving one session row, or one share row for that source. Errors are logged with SQLite's
 * message only, never with the bound values.
 */
#include "account/Log.h"

#include <sqlite3.h>

#include <initializer_list>
#include <vector>
#include <mutex>

#include "account/DB.h"
#include "platform/core/log.h"
#include "platform/core/value.h"

namespace {

constexpr const char* kIsLogin = "SELECT COUNT(*) FROM userLog";
// SELECT * puts the id in column 0, which isUserID reads.
constexpr const char* kIsUserID = "SELECT * FROM userLog WHERE uid=?";
constexpr const char* kInsertUser =
    "INSERT INTO userLog (uid, token, zquss, ptoken, head, nick, loginFrom, date) VALUES (?,?,?,?,?,?,?,?)";
constexpr const char* kFindUser = "SELECT * FROM userLog";
constexpr const char* kFindUserType = "SELECT * FROM userLog WHERE loginFrom=?";
constexpr const char* kDeleteUser = "DELETE FROM userLog";
constexpr const char* kInsertShare =
    "INSERT INTO shareLog (uid,token,zquss,ptoken,shareFrom,date) VALUES (?,?,?,?,?,?)";
constexpr const char* kFindShare = "SELECT * FROM shareLog WHERE shareFrom=?";
constexpr const char* kDeleteShareAll = "DELETE FROM shareLog";
constexpr const char* kDeleteShare = "DELETE FROM shareLog WHERE shareFrom=?";

using Texts = std::vector<std::string>;

// A prepared statement, finalized when it goes.
class Statement {
 public:
  // A null connection or a failed prepare leaves s_ null. Callers test the object and return their
  // failure value.
  Statement(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
  }
  // sqlite3_finalize on a null statement does nothing.
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return s_ != nullptr; }
  // Binds the texts to parameters 1, 2, ... in order. SQLITE_TRANSIENT makes SQLite copy each
  // text, so the vector may go away before the step.
  bool bind(const Texts& texts) {
    int i = 1;
    for (const auto& t : texts)
      if (sqlite3_bind_text(s_, i++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        return false;
    return true;
  }
  int step() { return sqlite3_step(s_); }
  std::int64_t integer(int column) const { return sqlite3_column_int64(s_, column); }
  // A missing value reads as the empty text.
  std::string text(int column) const {
    // The text is copied by its byte count, so the copy does not stop at an embedded zero byte.
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, column))) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// One statement of a transaction, with the values bound to its parameters in order.
struct Write {
  const char* sql;
  Texts values;
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The statements in one transaction: all of them, or none when one fails.
bool transaction(const char* what, std::initializer_list<Write> writes) {
  // The lock is held from BEGIN to COMMIT, so no other store operation uses the shared connection
  // in between.
  std::lock_guard guard(DB::lock());
  sqlite3* db = DB::setup();
  if (!db) return false;
  if (!exec(db, "BEGIN")) {
    pf::log::error(std::string("account store: ") + what + ": BEGIN failed: " + sqlite3_errmsg(db));
    return false;
  }
  for (const auto& w : writes) {
    Statement s(db, w.sql);
    // A failed prepare, bind or step ends the transaction, and a write must step to SQLITE_DONE.
    if (!s || !s.bind(w.values) || s.step() != SQLITE_DONE) {
      // Only the statement's error, never the values it carried (tokens).
      pf::log::error(std::string("account store: ") + what + " failed: " + sqlite3_errmsg(db));
      // The rollback also undoes earlier statements of the list, such as replace's delete.
      exec(db, "ROLLBACK");
      return false;
    }
  }
  if (!exec(db, "COMMIT")) {
    pf::log::error(std::string("account store: ") + what + ": COMMIT failed: " + sqlite3_errmsg(db));
    // A failed COMMIT can leave the transaction open, so it is rolled back.
    exec(db, "ROLLBACK");
    return false;
  }
  return true;
}

// Columns are read by position in the userLog definition: id, uid, token, zquss, ptoken, head,
// nick, loginFrom, date.
std::shared_ptr<Log> userRecord(const Statement& s) {
  auto r = Log::create();
  r->index = s.integer(0);
  r->userID = s.text(1);
  r->userToken = s.text(2);
  r->userZquss = s.text(3);
  r->userPToken = s.text(4);
  r->userHead = s.text(5);
  r->userNick = s.text(6);
  r->userFrom = s.text(7);
  r->userDate = s.text(8);
  return r;
}

}  // namespace

bool Log::isLogin() {
  std::lock_guard guard(DB::lock());
  Statement s(DB::setup(), kIsLogin);
  // No connection, or no result row, reads as logged out.
  if (!s || s.step() != SQLITE_ROW) return false;
  return s.integer(0) > 0;
}

bool Log::isUserID(const std::string& uid) {
  std::lock_guard guard(DB::lock());
  Statement s(DB::setup(), kIsUserID);
  // True when a row has this uid and its id is positive.
  if (!s || !s.bind({uid}) || s.step() != SQLITE_ROW) return false;
  return s.integer(0) > 0;
}

bool Log::createUserInfoLog_userToken_userZquss_pToken_userHead_userNick_userFrom_date(
    const std::string& uid, const std::string& token, const std::string& zquss, const std::string& ptoken,
    const std::string& head, const std::string& nick, const std::string& from, const std::string& date) {
  return transaction("writing the session", {{kInsertUser, {uid, token, zquss, ptoken, head, nick, from, date}}});
}

std::shared_ptr<Log> Log::findUserInfo() {
  std::lock_guard guard(DB::lock());
  Statement s(DB::setup(), kFindUser);
  // Returns nullptr only when no statement could be prepared; an empty table gives a fresh record.
  if (!s) return nullptr;
  auto record = Log::create();
  while (s.step() == SQLITE_ROW) record = userRecord(s);
  return record;
}

pf::Value Log::findUserInfoType(const std::string& source) {
  std::lock_guard guard(DB::lock());
  Statement s(DB::setup(), kFindUserType);
  // Returns a null Value when the store cannot be used and an empty dictionary when no row
  // matches. With several rows, the last row's values win; head and nick are not included.
  if (!s || !s.bind({source})) return pf::Value();
  auto dict = pf::Value::dict();
  while (s.step() == SQLITE_ROW) {
    auto r = userRecord(s);
    dict.set("index", pf::Value(r->index));
    dict.set("userID", pf::Value(r->userID));
    dict.set("token", pf::Value(r->userToken));
    dict.set("ptoken", pf::Value(r->userPToken));
    dict.set("zquss", pf::Value(r->userZquss));
    dict.set("type", pf::Value(r->userFrom));
    dict.set("date", pf::Value(r->userDate));
  }
  return dict;
}

bool Log::deleteUser() { return transaction("emptying the session table", {{kDeleteUser, {}}}); }

bool Log::replaceUserInfoLog(const std::string& uid, const std::string& token, const std::string& zquss,
                             const std::string& ptoken, const std::string& head, const std::string& nick,
                             const std::string& from, const std::string& date) {
  // Deletes first, then inserts. If the insert fails, the rollback restores the old row.
  return transaction("replacing the session",
                     {{kDeleteUser, {}}, {kInsertUser, {uid, token, zquss, ptoken, head, nick, from, date}}});
}

bool Log::createShareLog_token_zquss_pToken_from_date(const std::string& uid, const std::string& token,
                                                      const std::string& zquss, const std::string& ptoken,
                                                      const std::string& from, const std::string& date) {
  // Inserts without deleting, so one source can gain several rows; replaceShareLog keeps only one.
  return transaction("writing a share row", {{kInsertShare, {uid, token, zquss, ptoken, from, date}}});
}

pf::Value Log::findShareInfo(const std::string& source) {
  std::lock_guard guard(DB::lock());
  Statement s(DB::setup(), kFindShare);
  if (!s || !s.bind({source})) return pf::Value();
  auto dict = pf::Value::dict();
  // Columns are read by position in shareLog: id, uid, token, zquss, ptoken, shareFrom, date. The
  // last row read wins.
  while (s.step() == SQLITE_ROW) {
    dict.set("index", pf::Value(s.integer(0)));
    dict.set("userID", pf::Value(s.text(1)));
    dict.set("token", pf::Value(s.text(2)));
    dict.set("zquss", pf::Value(s.text(3)));
    dict.set("ptoken", pf::Value(s.text(4)));
    dict.set("type", pf::Value(s.text(5)));
    dict.set("date", pf::Value(s.text(6)));
  }
  return dict;
}

bool Log::deleteShareInfo() { return transaction("emptying the share table", {{kDeleteShareAll, {}}}); }

bool Log::deleteShare(const std::string& source) {
  return transaction("deleting a share row", {{kDeleteShare, {source}}});
}

bool Log::replaceShareLog(const std::string& uid, const std::string& token, const std::string& zquss,
                          const std::string& ptoken, const std::string& from, const std::string& date) {
  // Only this source's rows are deleted before the insert, so other sources' rows stay.
  return transaction("replacing a share row",
                     {{kDeleteShare, {from}}, {kInsertShare, {uid, token, zquss, ptoken, from, date}}});
}
