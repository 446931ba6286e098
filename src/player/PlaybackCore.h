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

// Frame stepping: the stream shows its next picture and pauses again; from then on the playback
// counts as paused by the user. Ignored without a video stream. A request like sendMessage's.
bool stepToNextFrame();

// Stream cycling: the next stream of the type (FFmpeg's media type: 0 video, 1 audio, 3
// subtitle) in the container replaces the open one; subtitles pass through none after the last.
// A request like sendMessage's; carried out once the read thread is between two reads.
bool cycleStream(int mediaType);

// What the running playback shows: its streams, its pause, the pictures its video thread has
// queued, and the display surface it draws the sound into.
struct PlaybackSnapshot {
  bool running = false;
  bool paused = false;  // the stream's own pause
  int showMode = -1;    // -1 none, 0 video, 1 waves, 2 spectrum
  int audioStream = -1, videoStream = -1, subtitleStream = -1;
  std::int64_t picturesQueued = 0;
  int audioPackets = -1;  // in the sound's queue; -1 without a sound stream
  double masterClock = 0;  // seconds: the clock the pictures follow, run on to now
  int surfaceWidth = 0, surfaceHeight = 0;
  std::vector<std::uint32_t> surface;  // 0x00RRGGBB, top row first; empty without a surface
};
PlaybackSnapshot playbackSnapshot();

// Whether caching is enabled for an input name.
bool cachingEnabledFor(const std::string& input);

// Makes picture surfaces fail (the only way a surface can fail here), for tests.
void setSurfaceFailureForTesting(bool fail);

// Makes the player state of the next playbacks fail to be made (as without memory or a thread
// for it), for tests.
void setPlayerStateFailureForTesting(bool fail);

// Points of a playback where a test may hold the thread that reaches them (the hook runs on it):
// the video thread about to read the queues' sizes for its quality control and having read
// them; stream cycling with the old sound stream closed and the next not yet open; the read
// thread after a failed read with two before it (the end of the stream), before it looks at the
// queues; the sound's callback as it begins, before it takes the time; the event loop having
// set a step going; the video thread with a free slot, about to queue its picture; the event
// loop asking for a seek, its target set and its number not yet raised; the read thread past
// its look for a seek, having carried one out or not.
enum class PlaybackPoint {
  VideoLooksAtQueues,
  VideoLookedAtQueues,
  SoundClosedForCycle,
  ReaderAtTheEnd,
  SoundCallbackBegins,
  StepGoing,
  VideoQueuesPicture,
  SeekAsked,
  ReaderSought,
  ReaderLookedForSeek,
};
void setPointHookForTesting(void (*hook)(PlaybackPoint));

}  // namespace ovd
