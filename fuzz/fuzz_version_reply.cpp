// Any bytes as the version-check reply: reading never crashes, an accepted reply has a version,
// and comparing that version with another is consistent both ways.
#include <cstdint>
#include <cstdlib>

#include "net/VersionHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pf::Bytes body(data, data + size);
  VersionHandler::Reply reply;
  if (!VersionHandler::parseReply(body, reply)) return 0;
  if (reply.version.empty()) std::abort();
  for (const char* other : {"1.0", "2.3.4", "10", ""}) {
    int ab = VersionHandler::compareVersions(reply.version, other);
    int ba = VersionHandler::compareVersions(other, reply.version);
    if (ab != -ba || ab < -1 || ab > 1) std::abort();
  }
  if (VersionHandler::compareVersions(reply.version, reply.version) != 0) std::abort();
  return 0;
}
