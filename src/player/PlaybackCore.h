// One playback on the calling thread (the play thread): the options, the player state and its
// read, decoding and refresh threads, the event loop, and the end of the playback.
//
// Control requests reach the running event loop through sendMessage from any thread. Reports
// go to the callback entry with the core object given to playthreadRun.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/OstravidEvents.h"

namespace ovd {

struct PlaybackResult {
  int exitCode = 0;
  std::int64_t framesDecoded = 0;
};

// Parses `argv` ("sdl_app", "-cache", size, url), runs the playback until a handler ends it, and
// returns once every thread of the playback has ended and its last report was made. One
// playback runs at a time in the process.
PlaybackResult playthreadRun(const std::vector<std::string>& argv, CallbackEntry entry, void* core);

// Pushes a request onto the running event loop's queue (code as the event's parameter).
// Dropped, returning false, when no event loop runs or 128 requests are already waiting.
bool sendMessage(std::uint32_t type, int code);

// Whether caching is enabled for an input name.
bool cachingEnabledFor(const std::string& input);

// Makes picture surfaces fail (the only way a surface can fail here), for tests.
void setSurfaceFailureForTesting(bool fail);

}  // namespace ovd
