/*
 * Keeps the account store's single SQLite connection in a static pointer guarded by a recursive
 * lock. setup() opens it on demand: it creates the file with owner-only permissions, opens it,
 * probes it with a read, and only then publishes the handle and runs the CREATE TABLE statements.
 * close() drops the handle, so the next setup() reopens the file.
 */
#include "account/DB.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/FileOperation.h"
#include "platform/core/app_home.h"
#include "platform/core/log.h"

namespace {

// nullptr means closed. The pointer is read and written only under lock().
sqlite3*& handle() {
  static sqlite3* db = nullptr;
  return db;
}

// Log reads columns by position, so this column order matters.
constexpr const char* kCreateUserLog =
    "CREATE TABLE userLog (id integer primary key, uid text, token text, zquss text, ptoken text, head text, nick "
    "text, loginFrom text, date text)";
constexpr const char* kCreateShareLog =
    "CREATE TABLE shareLog (id integer primary key, uid text, token text, zquss text, ptoken text, shareFrom text, "
    "date text)";

// The file exists and is its owner's alone before SQLite opens it.
bool prepareFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // There is no O_TRUNC, so an existing file keeps its bytes. The mode argument applies only on
  // creation; fchmod also sets 0600 on a file that already existed.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// The lock is recursive because Log methods take it and then call setup(), which takes it again.
std::recursive_mutex& DB::lock() {
  static std::recursive_mutex m;
  return m;
}

std::string DB::path() { return pf::AppHome::documents() + "/" + kFileName; }

bool DB::isOpen() {
  std::lock_guard guard(lock());
  return handle() != nullptr;
}

sqlite3* DB::setup() {
  std::lock_guard guard(lock());
  if (handle()) return handle();
  const std::string file = path();
  if (!prepareFile(file)) {
    pf::log::error("account store: cannot create " + file);
    return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  // SQLite opens lazily: a file that is no database shows only on the first read.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  // A failed open can still leave a handle. It is closed and nothing is published, so the file
  // stays as it was.
  if (rc != SQLITE_OK) {
    pf::log::error(std::string("account store: cannot open ") + file + ": " + sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  handle() = db;
  FileOperation::addSkipBackupAttributeToFile(file);
  // On an existing file the tables are there and these fail; that is expected.
  createTable_withName(db, kCreateUserLog);
  createTable_withName(db, kCreateShareLog);
  return db;
}

bool DB::createTable_withName(sqlite3* db, const std::string& sql) {
  if (!db) return false;
  sqlite3_stmt* statement = nullptr;
  bool done = false;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
    done = sqlite3_step(statement) == SQLITE_DONE;
  // Finalizing a null statement does nothing, so a failed prepare needs no separate path.
  sqlite3_finalize(statement);
  return done;
}

void DB::close() {
  std::lock_guard guard(lock());
  if (!handle()) return;
  sqlite3_close(handle());
  handle() = nullptr;
}
