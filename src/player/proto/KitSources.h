// The kit's own byte sources for a URL: http(s) through the kit's HTTP client (HLS playlists
// through its segment reader), "p2p://"
// through the peer-to-peer engine; none for anything else (files, rtsp, mmsh stay with
// libavformat).
#pragma once

#include <memory>
#include <string>

#include "player/MediaSource.h"

namespace ovd::proto {

std::unique_ptr<ByteSource> kitByteSource(const std::string& url);

}  // namespace ovd::proto
