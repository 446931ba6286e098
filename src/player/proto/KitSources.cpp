/*
 * Chooses the kit's byte source from the URL's scheme prefix, ignoring case. http and https go to
 * an HlsSource, told whether the URL is a video site's. p2p goes to a P2pSource, and any other
 * scheme gets null.
 */
#include "player/proto/KitSources.h"

#include <strings.h>

#include "player/proto/HlsSource.h"
#include "player/proto/P2pSource.h"
#include "player/proto/ProtoSettings.h"

namespace ovd::proto {

std::unique_ptr<ByteSource> kitByteSource(const std::string& url) {
  auto starts = [&](const char* prefix) {
    std::size_t n = std::char_traits<char>::length(prefix);
    return url.size() >= n && strncasecmp(url.c_str(), prefix, n) == 0;
  };
  if (starts("http://") || starts("https://")) {
    return std::make_unique<HlsSource>(url, isVideoSiteUrl(url));
  }
  if (starts("p2p://")) return std::make_unique<P2pSource>(url);
  return nullptr;
}

}  // namespace ovd::proto
