// Helpers shared by the audio files of pf_media; not part of its interface.
#pragma once

#include <string>
#include <vector>

namespace pf::media_internal {

// Silences the media libraries' own logging (their messages go through our errors).
void quietLibraries();

// The FFmpeg libraries opened at first use, in order (ffmpeg_library.h). Tests may change them
// before anything in the process has used FFmpeg.
std::vector<std::string>& ffmpegLibraryNames();

}  // namespace pf::media_internal
