// DB: the account store's one SQLite connection to "mydb.sql" in the documents folder, opened on
// first use and kept until close(). The file holds session and share tokens: it is created
// readable by its owner only, and nothing read from it is ever logged.
//
// Any thread: every operation of DB and Log runs under the store's lock.
#pragma once

#include <mutex>
#include <string>

struct sqlite3;

class DB {
 public:
  static constexpr const char* kFileName = "mydb.sql";

  // The open connection; opens the file (creating it, mode 0600) and creates the tables when
  // none is open. nullptr when the file cannot be opened or is no database: the error is logged
  // and the file is left as it was.
  static sqlite3* setup();
  // Runs one statement (prepare, one step, finalize); YES when the step completed.
  static bool createTable_withName(sqlite3* db, const std::string& sql);
  // Closes the connection; the next operation opens the file again.
  static void close();
  static bool isOpen();
  // The file's path under the current app home.
  static std::string path();

  // The store's lock, held by every operation.
  static std::recursive_mutex& lock();
};
