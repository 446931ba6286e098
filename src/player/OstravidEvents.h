// The kit's event codes, callback types, exit codes and the records some callbacks carry.
#pragma once

#include <cstdint>

namespace ovd {

// User events of the play thread's event loop.
enum OstravidEventCode : std::uint32_t {
  FF_ALLOCPICTURE = 0x8000,
  FF_REFRESH = 0x8001,
  FF_QUIT = 0x8002,
  FF_GETCURPOS = 0x8003,
  FF_GETDURATION = 0x8004,
  FF_GETVIDHEIGHT = 0x8005,
  FF_GETVIDEOWIDTH = 0x8006,
  FF_SEEKTO = 0x8007,
  FF_ISPLAYING = 0x8008,
  FF_SETVIDEOSIZE = 0x8009,
  FF_TOGGLEPAUSE = 0x800A,
  FF_STOP = 0x800B,
  FF_PLAYERPREPARE = 0x800C,
  FF_ERROR = 0x800D,
  FF_EXIT = 0x800F,
};

// Types of the callback entry's reports.
enum OstravidCallbackType : int {
  NP_POSITION = 0,
  NP_DURATION = 1,
  NP_VIDEOWIDTH = 2,
  NP_VIDEOHEIGHT = 3,
  NP_PLAYING = 4,
  NP_PREPARED = 5,
  NP_ERROR = 6,
  NP_COMPLETION = 7,
  NP_CACHE = 8,
  NP_CACHEPERCENT = 9,
  NP_SEEKDONE = 10,
  NP_LOOPSTART = 11,
  NP_VIDEOSIZE = 12,
  NP_PAUSETOGGLED = 13,
  NP_BUFFERPROGRESS = 16,
  NP_QUALITYLEVEL = 17,
  NP_AVSYNCDIFF = 18,
  NP_SIZECHANGE = 20,
  NP_FRAME = 21,
  NP_MEDIAINFO = 22,
  NP_CURRENTTIME = 23,
  NP_PLAYSTATE = 24,
  NP_TOTALDURATION = 25,
  NP_LOADEDRANGE = 26,
};

// Exit codes of a playback.
inline constexpr int kExitNormal = 300;
inline constexpr int kExitOpenFailed = 302;
inline constexpr int kExitNoStreams = 303;
inline constexpr int kExitSurfaceFailed = 304;
inline constexpr int kExitCutShort = 305;
inline constexpr int kExitHttpRefused = 514;
inline constexpr int kExitNoInput = -1;

// The callback entry: (param, type, data). Below type 20 data is the core object itself; from 20
// on it points to a record whose first field is the core object.
using CallbackEntry = void (*)(int param, int type, void* data);

struct MediaInfoRecord {  // NP_MEDIAINFO
  void* core;
  int width;
  int height;
  int videoStreamIndex;
  int rotation;
  double duration;
};

struct SizeRecord {  // NP_SIZECHANGE
  void* core;
  int width;
  int height;
};

struct FrameRecord {  // NP_FRAME: the planes of a stacked picture (StackedPicture.h)
  void* core;
  int width;
  int height;
  int unused;
  const std::uint8_t* pixels;
};

struct TimeRecord {  // NP_CURRENTTIME
  void* core;
  double seconds;
};

struct StateRecord {  // NP_PLAYSTATE: 1 playing, 2 paused
  void* core;
  int state;
};

struct DurationRecord {  // NP_TOTALDURATION
  void* core;
  int seconds;
};

struct LoadedRangeRecord {  // NP_LOADEDRANGE
  void* core;
  float seconds;
};

}  // namespace ovd
