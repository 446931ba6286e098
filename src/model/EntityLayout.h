// The laid-out size of a record's text ("attLabelSize": a dictionary {"width", "height"}), as
// the comment and message records store it when they are filled.
//
// The measuring function is installed once at launch (the message screens install their
// emoji-aware label sizing); until then plain text is measured in the system font, wrapped by
// words within the width. sizeDictionary() may be called from any thread; the installed function
// must allow that too.
#pragma once

#include <functional>
#include <string>

#include "platform/core/value_fwd.h"
#include "platform/gfx/geometry.h"

class EntityLayout {
 public:
  using Sizer = std::function<pf::Size(const std::string& text, double fontSize, double widthLimit)>;

  // An empty function restores the plain-text measuring.
  static void setSizer(Sizer sizer);
  static pf::Size size(const std::string& text, double fontSize, double widthLimit);
  // {"width": w, "height": h} of size().
  static pf::Value sizeDictionary(const std::string& text, double fontSize, double widthLimit);
};
