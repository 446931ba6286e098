#include "model/EmojiLookup.h"

#include <mutex>

#include "platform/core/app_home.h"
#include "platform/gfx/image.h"

namespace {

std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<EmojiLookup>& sharedLookup() {
  static std::shared_ptr<EmojiLookup> s;
  return s;
}

}  // namespace

std::shared_ptr<pf::Image> EmojiLookup::expressionImage(const std::string& fileName) const {
  if (fileName.empty()) return nullptr;
  // The picture is drawn into a box of its own size in the line, so the one with the most
  // pixels ("emoji_001@2x.png" beside "emoji_001.png") reads best at any scale.
  std::string path;
  if (const auto dot = fileName.rfind('.'); dot != std::string::npos && dot > 0)
    path = pf::AppHome::pathForResource(std::string_view(fileName).substr(0, dot),
                                        std::string_view(fileName).substr(dot + 1), 2.0);
  else
    path = pf::AppHome::pathForResource(fileName, "");
  if (path.empty()) return nullptr;
  return pf::Image::load(path);
}

std::shared_ptr<EmojiLookup> EmojiLookup::shared() {
  std::lock_guard<std::mutex> lock(sharedMutex());
  return sharedLookup();
}

void EmojiLookup::setShared(std::shared_ptr<EmojiLookup> lookup) {
  std::lock_guard<std::mutex> lock(sharedMutex());
  sharedLookup() = std::move(lookup);
}
