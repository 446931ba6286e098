// A small levelled log to standard error. Any thread: each call writes one whole line
// ("2023-11-14T22:13:20.000Z W message"), stamped with the platform clock's time; line breaks in
// the message are escaped so that one call stays one line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pf::log {

enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

void setLevel(Level level);  // lines below it are dropped; Info by default, or env KL_LOG_LEVEL
Level level();

void debug(std::string_view message);
void info(std::string_view message);
void warn(std::string_view message);
void error(std::string_view message);
void write(Level level, std::string_view message);

// For tests: send whole lines here instead of standard error; an empty function restores it.
void setSink(std::function<void(const std::string& line)> sink);

}  // namespace pf::log
