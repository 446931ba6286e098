// pf::Font: a font family, a size in points and a weight. A value: any thread.
//
// The system font is pinned to "WenQuanYi Micro Hei" (a CJK font the deps script installs), so a
// text measures the same on every machine that has the project's packages. Points are pixels at
// scale 1.
#pragma once

#include <string>

namespace pf {

struct Font {
  std::string family;
  double size = 17;
  bool bold = false;

  static constexpr const char* kSystemFamily = "WenQuanYi Micro Hei";

  static Font system(double size) { return Font{kSystemFamily, size, false}; }
  static Font boldSystem(double size) { return Font{kSystemFamily, size, true}; }
  // A font by name ("Helvetica", "Helvetica-Bold"): the installed family of that name, or the
  // system font of that size when none is installed. A "-Bold" or "Bold" ending asks for bold.
  static Font named(const std::string& name, double size);

  Font withSize(double newSize) const { return Font{family, newSize, bold}; }
  // Height of one line (ascent + descent) in points, as laid out.
  double lineHeight() const;
  double ascent() const;
  double descent() const;

  friend bool operator==(const Font&, const Font&) = default;
};

// True when fontconfig knows a family of that exact name. Any thread.
bool fontFamilyInstalled(const std::string& family);

}  // namespace pf
