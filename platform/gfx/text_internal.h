// Private: the process-wide Pango state and the innards of TextLayout, shared with the Canvas.
#pragma once

#include <pango/pangocairo.h>

#include <mutex>
#include <vector>

#include "platform/gfx/attributed_text.h"

namespace pf::gfx {

// Every Pango call of the process runs under this lock: the font map, the context and the
// layouts are shared and Pango objects are not thread-safe.
std::mutex& pangoLock();
// The shared context (lock held).
PangoContext* pangoContext();
PangoFontDescription* newFontDescription(const Font& font);

}  // namespace pf::gfx

namespace pf {

struct TextLayout::Impl {
  PangoLayout* layout = nullptr;  // owned; used and released under the lock
  // Per visible line: the Pango line and where to draw it (layout coordinates).
  struct DrawLine {
    PangoLayoutLine* line;
    double x;
    double baseline;
  };
  std::vector<DrawLine> drawLines;
  bool clip = false;  // Clip mode: the caller cuts the drawing at the width
  Color defaultColor;
};

}  // namespace pf
