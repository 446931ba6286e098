/*
 * Measures record text with a sizer installed by setSizer(), or, when none is installed, with the
 * platform measurer in the system font at the given width.
 */
#include "model/EntityLayout.h"

#include <memory>
#include <mutex>

#include "platform/core/value.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"

namespace {

std::mutex& sizerMutex() {
  static std::mutex m;
  return m;
}

EntityLayout::Sizer& installed() {
  static EntityLayout::Sizer s;
  return s;
}

}  // namespace

void EntityLayout::setSizer(Sizer sizer) {
  std::lock_guard<std::mutex> lock(sizerMutex());
  installed() = std::move(sizer);
}

pf::Size EntityLayout::size(const std::string& text, double fontSize, double widthLimit) {
  Sizer sizer;
  {
    std::lock_guard<std::mutex> lock(sizerMutex());
    sizer = installed();
  }
  if (sizer) return sizer(text, fontSize, widthLimit);
  return pf::measureText(text, pf::Font::system(fontSize), pf::Size{widthLimit, 0});
}

pf::Value EntityLayout::sizeDictionary(const std::string& text, double fontSize, double widthLimit) {
  pf::Size s = size(text, fontSize, widthLimit);
  return pf::Value::dict({{"width", s.width}, {"height", s.height}});
}
