// The demo server's live video: a window sliding over a looped clip, as a live HLS stream that
// never ends. The clip is a VOD playlist and its segments in a folder (scripts/make-live-stream
// writes one into the build tree); the window's media sequence follows the server's clock, so
// every player joining sees the same moment, and the loop's seam is marked as a discontinuity.
//
//   /live/<name>.m3u8         the latest three segments, no end tag (any name: one stream)
//   /live/<name>/<seq>.ts     the segment of media sequence <seq>
//
// Any thread (one lock).
#pragma once

#include <httplib.h>

#include <filesystem>
#include <functional>

namespace demo {

// Where the clip is: <dir>/live.m3u8 and the segments it names. Without one (or with an empty
// path) the live paths are left to the static files, where they answer 404: off the air.
void setLiveStreamFolder(const std::filesystem::path& dir);

// Tests: the clock the window slides by, seconds since 1970 (nullptr: the system clock).
void setLiveStreamClock(std::function<double()> clock);

// Answers the live paths while a clip is set; false for anything else.
bool serveLiveStream(const httplib::Request& req, httplib::Response& res);

}  // namespace demo
