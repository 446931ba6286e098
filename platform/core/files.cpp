/*
 * Wraps POSIX calls and std::filesystem for whole-file reads, atomic replacement, existence and
 * folder checks, removal, file stamps and path joining; failures come back as an Error holding an
 * errno value and a message. Both atomic writers share one routine. It writes a uniquely named
 * temporary file in the target's folder and renames it over the target, with fsync of the file and
 * folder only when asked.
 */
#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace pf::files {

Result<std::string> read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Whatever made the open fail, the error carries ENOENT.
  if (!in) return Error{ENOENT, "cannot open " + path};
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return Error{EIO, "cannot read " + path};
  return out.str();
}

namespace {
// write may store fewer bytes than asked, so the loop resumes from the rest; EINTR retries, and
// any other error returns false with errno left set for the caller.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}
}  // namespace

namespace {
Result<bool> replace(const std::string& path, std::string_view bytes, unsigned mode, bool sync) {
  // The process id and this counter make temporary names distinct between processes and between
  // calls in one process, including concurrent threads.
  static std::atomic<unsigned> counter{0};
  fs::path target(path);
  fs::path dir = target.parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    // A failure here is not reported; it shows up as the open below failing.
    fs::create_directories(dir, ec);
  }
  std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Error{errno, "cannot create " + tmp + ": " + std::strerror(errno)};
  // fchmod sets the exact mode regardless of umask; the file stays 0600 until then.
  bool ok = writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && (!sync || ::fsync(fd) == 0);
  // Saved before close, which may change errno.
  int err = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    // When the write steps succeeded, the failure was the rename, so its errno is taken.
    if (ok) err = errno;
    ::unlink(tmp.c_str());
    return Error{err ? err : EIO, "cannot write " + path + ": " + std::strerror(err)};
  }
  if (!sync) return true;
  // Syncing the folder makes the rename itself durable; an empty parent means the current folder,
  // and failures here are ignored.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}
}  // namespace

Result<bool> writeAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
  return replace(path, bytes, mode, true);
}

Result<bool> replaceAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
  return replace(path, bytes, mode, false);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool makeDirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // True also when the folder already existed and creating it failed.
  return fs::is_directory(path, ec);
}

bool remove(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !fs::exists(path, ec);
}

std::optional<Stamp> stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The modification time is folded into nanoseconds: seconds × 1000000000 plus the nanosecond
  // part.
  return Stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
               static_cast<std::int64_t>(st.st_size),
               static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::string join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  // join("a", "/b") and join("a/", "b") both give "a/b"; an empty `a` returns `b` untouched,
  // leading slashes included.
  if (out.back() != '/') out += '/';
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  out += b;
  return out;
}

}  // namespace pf::files
