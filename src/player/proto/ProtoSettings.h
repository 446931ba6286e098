// Process-wide settings of the kit's network layers (HTTP, HLS, p2p): the wait function every
// retry, poll and reload goes through, and extra trust anchors for HTTPS. Tests replace the
// waits with a recorder so nothing waits in real time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ovd::proto {

// Waits `ms` milliseconds. The default sleeps; callers poll their abort flag between waits.
using WaitFunction = std::function<void(int ms)>;
void setWaitFunction(WaitFunction wait);  // none restores the default
void waitMs(int ms);

// The kit's monotonic clock in microseconds: reload pacing and request deadlines read it. Tests
// replace it with a manual clock, usually advanced by their wait function.
using ClockFunction = std::function<std::int64_t()>;
void setClockFunction(ClockFunction clock);  // none restores the steady clock
std::int64_t nowUs();

// A PEM file of certificate authorities trusted besides the system's (tests use their own CA).
void setExtraCaFile(std::string path);
std::string extraCaFile();

// The fixed address prefix of the outside video site whose media are fetched without Range
// headers.
inline constexpr const char* kVideoSitePrefix = "http://vs.example/";
bool isVideoSiteUrl(const std::string& url);

}  // namespace ovd::proto
