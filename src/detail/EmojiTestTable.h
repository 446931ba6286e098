// Test support: an emoji table and pictures of the test's own, in a bundle folder inside the
// test's home. Each picture is one solid colour, so a test can find it in a snapshot.
#pragma once

#include <string>
#include <vector>

#include "app/AppImages.h"
#include "detail/KLEmoji.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/gfx/image.h"

namespace emojitest {

struct Entry {
  std::string name;  // the whole token, "[笑]"
  std::string png;   // "" for an entry without a picture file
  int id = 0;
  pf::Color colour = pf::Color::red();
};

inline void installTable(const std::string& home, const std::vector<Entry>& entries) {
  const std::string folder = pf::files::join(home, "bundle");
  pf::files::makeDirs(folder);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>";
  for (const Entry& e : entries) {
    xml += "<dict><key>name</key><string>" + e.name + "</string><key>png</key><string>" + e.png +
           "</string><key>id</key><integer>" + std::to_string(e.id) + "</integer></dict>";
    if (!e.png.empty()) {
      auto picture = pf::Image::create(30, 30, 1.0, e.colour);
      (void)pf::files::writeAtomic(pf::files::join(folder, e.png), picture->encodePNG());
    }
  }
  xml += "</array></plist>\n";
  (void)pf::files::writeAtomic(pf::files::join(folder, "emoji.plist"), xml);
  pf::AppHome::setResources(folder);
  AppImages::bundleCache().clear();
  KLEmoji::releaseShared();
}

// n entries "[e1]".."[en]" with ids 1..n and pictures "e1.png".. in a colour each.
inline std::vector<Entry> numbered(int n) {
  std::vector<Entry> out;
  for (int i = 1; i <= n; ++i)
    out.push_back({"[e" + std::to_string(i) + "]", "e" + std::to_string(i) + ".png", i,
                   pf::Color(0xFF000000u | static_cast<unsigned>(i * 0x050301))});
  return out;
}

}  // namespace emojitest
