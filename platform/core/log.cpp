/*
 * Formats levelled, timestamped lines and hands each one to a test sink or writes it straight to
 * file descriptor 2. The threshold is an atomic that is read on every call and seeded once from
 * KL_LOG_LEVEL. The sink sits behind a mutex that is held for the whole of each delivery, so lines
 * from concurrent callers never mix.
 */
#include "platform/core/log.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <strings.h>

#include "platform/core/clock.h"

namespace pf::log {

namespace {

// Matching ignores case, so "WARN" and "warn" both give Warn; an unset variable or any unknown
// name falls back to Info.
Level levelFromEnv() {
  const char* v = std::getenv("KL_LOG_LEVEL");
  if (!v) return Level::Info;
  static const struct {
    const char* name;
    Level level;
  } names[] = {{"debug", Level::Debug}, {"info", Level::Info}, {"warn", Level::Warn},
               {"error", Level::Error}, {"off", Level::Off}};
  for (const auto& n : names)
    if (::strcasecmp(v, n.name) == 0) return n.level;
  return Level::Info;
}

std::atomic<int>& threshold() {
  // The variable is read only on first use, so changing it later has no effect; setLevel overrides
  // it at any time.
  static std::atomic<int> t{static_cast<int>(levelFromEnv())};
  return t;
}

struct Sink {
  std::mutex mutex;
  std::function<void(const std::string&)> fn;
};

Sink& sink() {
  static Sink* s = new Sink;  // outlives static destructors that still log
  return *s;
}

char mark(Level level) {
  switch (level) {
    case Level::Debug: return 'D';
    case Level::Info: return 'I';
    case Level::Warn: return 'W';
    case Level::Error: return 'E';
    case Level::Off: break;
  }
  // Reached only for Off, which write() filters out before it gets here.
  return '?';
}

std::string stamp(double seconds) {
  double whole = std::floor(seconds);
  auto t = static_cast<time_t>(whole);
  // Truncates rather than rounds: 1700000000.25 gives whole 1700000000 and ms 250, printed as
  // ".250"; the clamp below keeps the field to three digits.
  int ms = static_cast<int>((seconds - whole) * 1000.0);
  if (ms > 999) ms = 999;
  tm parts{};
  ::gmtime_r(&t, &parts);
  // Room for every field at any int value, so the text is never cut (the year alone is unbounded).
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, ms);
  return buf;
}

}  // namespace

void setLevel(Level level) { threshold() = static_cast<int>(level); }
Level level() { return static_cast<Level>(threshold().load()); }

void write(Level lv, std::string_view message) {
  if (lv == Level::Off || static_cast<int>(lv) < threshold().load()) return;
  std::string line = stamp(pf::now());
  line += ' ';
  line += mark(lv);
  line += ' ';
  line.reserve(line.size() + message.size() + 1);
  for (char c : message) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  // The lock covers both the sink call and the raw write, so a sink must not log itself, because
  // the mutex is not recursive.
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  if (s.fn) {
    s.fn(line);
    return;
  }
  line += '\n';
  // One write() per line, so lines from other processes sharing stderr do not interleave either.
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    // An error or a zero-byte write gives up on the rest of the line rather than retrying.
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void debug(std::string_view message) { write(Level::Debug, message); }
void info(std::string_view message) { write(Level::Info, message); }
void warn(std::string_view message) { write(Level::Warn, message); }
void error(std::string_view message) { write(Level::Error, message); }

void setSink(std::function<void(const std::string& line)> fn) {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.fn = std::move(fn);
}

}  // namespace pf::log
