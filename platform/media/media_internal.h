// Helpers shared by the audio files of pf_media; not part of its interface.
#pragma once

namespace pf::media_internal {

// Silences the media libraries' own logging (their messages go through our errors).
void quietLibraries();

}  // namespace pf::media_internal
