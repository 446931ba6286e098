// FFmpeg's libraries are opened at their first use, not at process start: linked directly they
// brought some seventy more libraries (codecs, TLS, window and video-acceleration libraries) into
// every run of the app, which maps them before main although only the players and the voice
// clips use them.
//
// Callers keep FFmpeg's own headers and names: each FFmpeg function this program calls is
// defined in ffmpeg_library.cpp and forwards to the opened library, which it opens on the first
// call from any thread. A function not in that file's list fails the link; add it there. When
// the libraries cannot be opened, each call fails the way that function reports a failure (a
// negative error code, no object, nothing done), the reason is logged once, and loadFfmpeg()
// returns it for a caller that can fail with a clearer message.
#pragma once

#include <string>

namespace pf::media {

// Opens FFmpeg once; later calls give the first answer. False, with a one-line reason in
// *error, when it cannot be opened. Any thread.
bool loadFfmpeg(std::string* error = nullptr);

}  // namespace pf::media
