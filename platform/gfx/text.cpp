// Fonts, attributed text and text layout on Pango, pinned to the project's CJK font.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/utf16.h"
#include "platform/gfx/attributed_text.h"
#include "platform/gfx/gfx_internal.h"
#include "platform/gfx/text.h"
#include "platform/gfx/text_internal.h"

namespace pf {
namespace gfx {

// Every Pango call in this file takes this lock, including calls on the shared context and the
// layouts' line pointers.
std::mutex& pangoLock() {
  static std::mutex m;
  return m;
}

PangoContext* pangoContext() {
  // Built once and kept for the life of the process (its caches are what makes measuring fast).
  static PangoContext* ctx = [] {
    PangoFontMap* map = pango_cairo_font_map_new();
    // At 72 dpi one point equals one device unit, so sizes in points pass to Pango unchanged; the
    // same resolution is set on the context below.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 72.0);
    PangoContext* c = pango_font_map_create_context(map);
    g_object_unref(map);  // the context holds it
    // Unhinted metrics and outlines: sizes do not depend on the drawing scale or on the
    // machine's hinting settings.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(c, fo);
    cairo_font_options_destroy(fo);
    pango_context_set_language(c, pango_language_from_string("zh-cn"));
    pango_cairo_context_set_resolution(c, 72.0);
    return c;
  }();
  return ctx;
}

PangoFontDescription* newFontDescription(const Font& font) {
  PangoFontDescription* d = pango_font_description_new();
  // An empty family falls back to the system family name.
  pango_font_description_set_family(d, font.family.empty() ? Font::kSystemFamily : font.family.c_str());
  // Sizes that are non-positive, NaN or infinite become 17, and sizes are capped at 2000. An
  // absolute size is given in Pango units, so 17 pt is passed as 17·PANGO_SCALE.
  double size = font.size > 0 && std::isfinite(font.size) ? std::min(font.size, 2000.0) : 17.0;
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  return d;
}

}  // namespace gfx

// ---- Font ----

bool fontFamilyInstalled(const std::string& family) {
  // An empty name is never reported as installed.
  if (family.empty()) return false;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  // Only the family field is asked for, because only whether any match exists matters.
  FcFontSet* fs = FcFontList(nullptr, pat, os);
  bool found = fs && fs->nfont > 0;
  if (fs) FcFontSetDestroy(fs);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return found;
}

Font Font::named(const std::string& name, double size) {
  // An exact installed family is used as is. Otherwise one trailing "-Bold", "Bold" or "-Medium"
  // is stripped (first match only, and never the whole name) and the font is treated as bold. For
  // example, "Foo-Bold" falls back to bold "Foo", or to the system family with bold still set.
  if (fontFamilyInstalled(name)) return Font{name, size, false};
  std::string base = name;
  bool bold = false;
  for (const char* suffix : {"-Bold", "Bold", "-Medium"}) {
    std::string s = suffix;
    if (base.size() > s.size() && base.compare(base.size() - s.size(), s.size(), s) == 0) {
      base.resize(base.size() - s.size());
      bold = true;
      break;
    }
  }
  if (bold && fontFamilyInstalled(base)) return Font{base, size, true};
  return Font{kSystemFamily, size, bold};
}

namespace {

struct Metrics {
  double ascent, descent;
};

Metrics fontMetrics(const Font& f) {
  // Each call builds and frees its own description, so ascent(), descent() and lineHeight() each
  // do a full lookup under the lock.
  std::lock_guard<std::mutex> lock(gfx::pangoLock());
  PangoFontDescription* d = gfx::newFontDescription(f);
  PangoFontMetrics* m = pango_context_get_metrics(gfx::pangoContext(), d, nullptr);
  // Pango units are converted back to points by dividing by PANGO_SCALE.
  Metrics out{pango_font_metrics_get_ascent(m) / double(PANGO_SCALE),
              pango_font_metrics_get_descent(m) / double(PANGO_SCALE)};
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  return out;
}

}  // namespace

double Font::ascent() const { return fontMetrics(*this).ascent; }
double Font::descent() const { return fontMetrics(*this).descent; }
double Font::lineHeight() const {
  // A single lookup supplies both values instead of two separate calls.
  Metrics m = fontMetrics(*this);
  return m.ascent + m.descent;
}

// ---- AttributedText ----

AttributedText::AttributedText(std::string text, std::optional<Font> font, std::optional<Color> color) {
  append(text, std::move(font), color);
}

// Length and every range here count UTF-16 code units, while text_ holds UTF-8.
std::size_t AttributedText::length() const { return utf16Length(text_); }

TextRange AttributedText::clip(TextRange r) const {
  std::size_t n = length();
  // A start at or past the end gives an empty range at the end; otherwise the length is cut to
  // what remains. For example, with length 5, {3,10} becomes {3,2}.
  if (r.location >= n) return {n, 0};
  return {r.location, std::min(r.length, n - r.location)};
}

void AttributedText::append(const std::string& text, std::optional<Font> font, std::optional<Color> color) {
  std::size_t start = length();
  text_ += gfx::sanitizeUtf8(text);
  // Measured after sanitizing, so the range covers only what was really appended.
  TextRange r{start, length() - start};
  // An empty append records no runs.
  if (r.length == 0) return;
  if (font) fonts_.push_back({r, *font});
  if (color) colors_.push_back({r, *color});
}

std::size_t AttributedText::appendAttachment(const TextAttachment& a, const std::string& placeholder) {
  std::size_t start = length();
  std::string p = gfx::sanitizeUtf8(placeholder);
  // An empty placeholder becomes "*", so the attachment always covers at least one unit.
  text_ += p.empty() ? std::string("*") : p;
  attachments_.push_back({{start, length() - start}, a});
  return start;
}

void AttributedText::append(const AttributedText& other) {
  std::size_t start = length();
  // Runs without an explicit font or colour in `other` keep its defaults.
  TextRange whole{start, other.length()};
  text_ += other.text_;
  if (whole.length == 0) return;
  // When the defaults differ, a run over all of other's text pins other's default. Other's own
  // runs are pushed after it, so they override it, because lookups take the newest run.
  if (!(other.defaultFont_ == defaultFont_)) fonts_.push_back({whole, other.defaultFont_});
  if (other.defaultColor_ != defaultColor_) colors_.push_back({whole, other.defaultColor_});
  for (const auto& r : other.fonts_) fonts_.push_back({{r.range.location + start, r.range.length}, r.value});
  for (const auto& r : other.colors_) colors_.push_back({{r.range.location + start, r.range.length}, r.value});
  for (const auto& r : other.attachments_)
    attachments_.push_back({{r.range.location + start, r.range.length}, r.value});
}

void AttributedText::setFont(const Font& font, TextRange range) {
  TextRange r = clip(range);
  // Runs are only ever appended. Overlaps are settled at lookup, where the newest run wins, and
  // ranges that are empty after clipping are dropped.
  if (r.length) fonts_.push_back({r, font});
}
void AttributedText::setColor(Color color, TextRange range) {
  TextRange r = clip(range);
  if (r.length) colors_.push_back({r, color});
}
void AttributedText::setAttachment(const TextAttachment& a, TextRange range) {
  TextRange r = clip(range);
  if (r.length) attachments_.push_back({r, a});
}

Font AttributedText::fontAt(std::size_t i) const {
  // Scans from the newest run backward. For example, setFont(A,{0,5}) then setFont(B,{2,1}) gives
  // B at index 2 and A at indices 0–1 and 3–4.
  for (auto it = fonts_.rbegin(); it != fonts_.rend(); ++it)
    if (i >= it->range.location && i < it->range.end()) return it->value;
  return defaultFont_;
}
Color AttributedText::colorAt(std::size_t i) const {
  for (auto it = colors_.rbegin(); it != colors_.rend(); ++it)
    if (i >= it->range.location && i < it->range.end()) return it->value;
  return defaultColor_;
}

AttributedText AttributedText::prefix(std::size_t n) const {
  AttributedText out;
  out.paragraph_ = paragraph_;
  out.defaultFont_ = defaultFont_;
  out.defaultColor_ = defaultColor_;
  // n counts UTF-16 units and is turned into a byte cut. It is then re-read from the cut text, so
  // a request past the end clamps to the real length.
  out.text_ = text_.substr(0, utf16ToByteOffset(text_, n));
  n = out.length();
  // Runs that start at or after n are dropped and runs that cross n are shortened. For example,
  // with n=4 the run {2,5} becomes {2,2}.
  auto cut = [n](auto& dst, const auto& src) {
    for (const auto& r : src) {
      if (r.range.location >= n) continue;
      auto c = r;
      c.range.length = std::min(r.range.length, n - r.range.location);
      dst.push_back(c);
    }
  };
  cut(out.fonts_, fonts_);
  cut(out.colors_, colors_);
  cut(out.attachments_, attachments_);
  return out;
}

// ---- TextLayout ----

TextLayout::TextLayout() : impl_(std::make_unique<Impl>()) {}

TextLayout::~TextLayout() {
  if (impl_ && impl_->layout) {
    std::lock_guard<std::mutex> lock(gfx::pangoLock());
    // Released under the same lock as every other Pango call here.
    g_object_unref(impl_->layout);
  }
}

Size TextLayout::fittingSize() const {
  // A hair of tolerance so float noise on an exact size does not add a point.
  return {std::ceil(size_.width - 1e-3), std::ceil(size_.height - 1e-3)};
}

namespace {

// Only positive, finite values under 1e7 count as a limit; 0, negatives, NaN and huge values all
// mean unconstrained.
bool limited(double v) { return v > 0 && std::isfinite(v) && v < 1e7; }

}  // namespace

std::shared_ptr<TextLayout> TextLayout::create(const AttributedText& text, double width, double maxHeight) {
  std::shared_ptr<TextLayout> out(new TextLayout());
  out->text_ = text;
  out->width_ = limited(width) ? width : 0;
  const std::string& s = out->text_.string();
  const ParagraphStyle& ps = text.paragraphStyle();
  constexpr double S = PANGO_SCALE;
  const bool clipMode = ps.lineBreakMode == LineBreakMode::Clip;
  const bool truncating = ps.lineBreakMode == LineBreakMode::TruncateHead ||
                          ps.lineBreakMode == LineBreakMode::TruncateTail ||
                          ps.lineBreakMode == LineBreakMode::TruncateMiddle;
  Impl& im = *out->impl_;
  // Clip mode never gives Pango a width, so lines are not wrapped and are clipped only when a
  // width exists.
  im.clip = clipMode && out->width_ > 0;
  im.defaultColor = text.defaultColor();

  // The lock is held for the whole build, including the line walk, until return.
  std::lock_guard<std::mutex> lock(gfx::pangoLock());
  PangoLayout* L = pango_layout_new(gfx::pangoContext());
  im.layout = L;
  pango_layout_set_text(L, s.data(), static_cast<int>(s.size()));
  PangoFontDescription* def = gfx::newFontDescription(text.defaultFont());
  pango_layout_set_font_description(L, def);
  pango_font_description_free(def);

  PangoAttrList* attrs = pango_attr_list_new();
  // Pango attribute indices are byte offsets, so UTF-16 run bounds are converted first.
  // pango_attr_list_change replaces attributes of the same type over that span, so later runs
  // override earlier ones, matching fontAt and colorAt.
  auto span = [&](PangoAttribute* a, TextRange r) {
    a->start_index = static_cast<guint>(utf16ToByteOffset(s, r.location));
    a->end_index = static_cast<guint>(utf16ToByteOffset(s, r.end()));
    pango_attr_list_change(attrs, a);
  };
  for (const auto& r : text.fontRuns()) {
    PangoFontDescription* d = gfx::newFontDescription(r.value);
    span(pango_attr_font_desc_new(d), r.range);
    pango_font_description_free(d);
  }
  for (const auto& r : text.colorRuns()) {
    Color c = r.value;
    // 8-bit channels scale to Pango's 16-bit range by multiplying by 257, so 255 becomes 65535.
    span(pango_attr_foreground_new(c.red8() * 257, c.green8() * 257, c.blue8() * 257), r.range);
    // Alpha is floored at 1, so a fully transparent run is given alpha 1 rather than 0.
    span(pango_attr_foreground_alpha_new(static_cast<guint16>(std::max(1, c.alpha8() * 257))), r.range);
  }
  for (const auto& r : text.attachmentRuns()) {
    const Size sz = r.value.size;
    double w = std::isfinite(sz.width) ? std::max(0.0, sz.width) : 0;
    double h = std::isfinite(sz.height) ? std::max(0.0, sz.height) : 0;
    double d = std::isfinite(r.value.descent) ? r.value.descent : 0;
    // Pango measures y up from the baseline as negative. The box's top is at -(h-d), so d of its
    // height hangs below the baseline. For example, h=20 and d=4 give y=-16 points.
    PangoRectangle logical{0, static_cast<int>(-(h - d) * S), static_cast<int>(w * S), static_cast<int>(h * S)};
    // One box for the first character; further characters of the range take no room.
    TextRange first{r.range.location, std::min<std::size_t>(r.range.length, 1)};
    // The first unit's length comes from stepping one code point in bytes and converting back, so
    // a surrogate pair counts as 2 units.
    std::size_t firstByte = utf16ToByteOffset(s, first.location);
    if (firstByte < s.size()) nextCodePoint(s, firstByte);
    first.length = byteToUtf16Offset(s, firstByte) - first.location;
    span(pango_attr_shape_new(&logical, &logical), first);
    if (r.range.length > first.length) {
      PangoRectangle none{0, 0, 0, 0};
      // The rest of the attachment range gets a zero-size shape.
      span(pango_attr_shape_new(&none, &none), {first.end(), r.range.length - first.length});
    }
  }
  // A word broken across lines gets no hyphen: the phone's text never added one.
  if (!s.empty()) {
    // Applied over the whole byte length of the text.
    PangoAttribute* noHyphens = pango_attr_insert_hyphens_new(FALSE);
    noHyphens->start_index = 0;
    noHyphens->end_index = static_cast<guint>(s.size());
    pango_attr_list_insert_before(attrs, noHyphens);
  }
  pango_layout_set_attributes(L, attrs);
  pango_attr_list_unref(attrs);

  // Width is given in Pango units; with no width, each paragraph is laid out as one line.
  if (out->width_ > 0 && !clipMode) pango_layout_set_width(L, static_cast<int>(out->width_ * S));
  // Every mode except CharWrap wraps at words and breaks by character only inside words too long
  // for the width.
  pango_layout_set_wrap(L, ps.lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  switch (ps.alignment) {
    case TextAlignment::Center: pango_layout_set_alignment(L, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(L, PANGO_ALIGN_RIGHT); break;
    default: pango_layout_set_alignment(L, PANGO_ALIGN_LEFT); break;
  }
  pango_layout_set_justify(L, ps.alignment == TextAlignment::Justified);
  if (ps.lineSpacing > 0 && std::isfinite(ps.lineSpacing))
    pango_layout_set_spacing(L, static_cast<int>(ps.lineSpacing * S));
  if (truncating && out->width_ > 0) {
    pango_layout_set_ellipsize(L, ps.lineBreakMode == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
                                  : ps.lineBreakMode == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                      : PANGO_ELLIPSIZE_END);
    // A negative height in Pango is a line count and a positive one is a height in Pango units.
    // numberOfLines wins over maxHeight, and with neither the height is INT_MAX so it does not
    // limit the lines.
    if (ps.numberOfLines > 0) pango_layout_set_height(L, -ps.numberOfLines);
    else if (limited(maxHeight)) pango_layout_set_height(L, static_cast<int>(maxHeight * S));
    else pango_layout_set_height(L, std::numeric_limits<int>::max());
  }

  // Keep the lines that the line count and the height allow (always the first one).
  double maxW = 0, bottom = 0;
  PangoLayoutIter* it = pango_layout_get_iter(L);
  do {
    PangoRectangle lr;
    pango_layout_iter_get_line_extents(it, nullptr, &lr);
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    const double y = lr.y / S, h = lr.height / S;
    const int count = static_cast<int>(out->lines_.size());
    if (count > 0 && ps.numberOfLines > 0 && count >= ps.numberOfLines) break;
    if (count > 0 && limited(maxHeight) && y + h > maxHeight + 1e-3) break;
    double x = lr.x / S, w = lr.width / S;
    if (clipMode && out->width_ > 0) {
      // No wrapping: place the line in the width ourselves, as Pango has no width to align in.
      double room = out->width_ - w;
      x = ps.alignment == TextAlignment::Center ? room / 2 : ps.alignment == TextAlignment::Right ? room : 0;
      if (room < 0) x = 0;
    }
    const double baseline = pango_layout_iter_get_baseline(it) / S;
    const std::size_t b0 = static_cast<std::size_t>(line->start_index);
    const std::size_t b1 = b0 + static_cast<std::size_t>(line->length);
    std::size_t u0 = byteToUtf16Offset(s, b0), u1 = byteToUtf16Offset(s, b1);
    PangoRectangle ll;
    pango_layout_line_get_extents(line, nullptr, &ll);
    out->lines_.push_back({{u0, u1 - u0}, Rect(x, y, w, h), baseline});
    // The x offset removes the line's own logical x, so drawing starts at the placed x.
    im.drawLines.push_back({line, x - ll.x / S, baseline});
    // In clip mode a line adds at most the width to the size.
    maxW = std::max(maxW, clipMode && out->width_ > 0 ? std::min(w, out->width_) : w);
    bottom = y + h;
    // Attachments on this line: the box sits on the baseline, `descent` below it.
    for (const auto& r : text.attachmentRuns()) {
      std::size_t b = utf16ToByteOffset(s, r.range.location);
      if (b < b0 || b >= b1) continue;
      int xpos = 0;
      // Leading edge of the attachment's first byte in Pango units; subtracting ll.x below matches
      // the line origin used for x.
      pango_layout_line_index_to_x(line, static_cast<int>(b), FALSE, &xpos);
      const double ax = x + (xpos - ll.x) / S;
      const Size sz = r.value.size;
      // The top is baseline - (height - descent). For example, baseline 16, height 20 and descent
      // 4 give top 0.
      out->placed_.push_back({r.range.location, Rect(ax, baseline - (sz.height - r.value.descent), sz.width, sz.height),
                              r.value});
    }
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  // Empty text still walks one line, but its height is not counted in the size.
  if (s.empty()) maxW = bottom = 0;
  out->size_ = {maxW, bottom};
  return out;
}

std::optional<std::size_t> TextLayout::characterIndexAt(Point p) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& ln = lines_[i];
    // Line rows are half-open in y, so a point on a shared edge belongs to the lower line; a point
    // outside every line gives nullopt.
    if (p.y < ln.rect.minY() || p.y >= ln.rect.maxY()) continue;
    return characterIndexOnLine(static_cast<int>(i), p.x);
  }
  return std::nullopt;
}

std::optional<std::size_t> TextLayout::characterIndexOnLine(int lineIndex, double x) const {
  if (!impl_->layout || lineIndex < 0 || lineIndex >= lineCount()) return std::nullopt;
  const std::string& s = text_.string();
  const Line& ln = lines_[static_cast<std::size_t>(lineIndex)];
  std::lock_guard<std::mutex> lock(gfx::pangoLock());
  PangoLayoutLine* line = impl_->drawLines[static_cast<std::size_t>(lineIndex)].line;
  PangoRectangle ll;
  pango_layout_line_get_extents(line, nullptr, &ll);
  int index = 0, trailing = 0;
  // x is made relative to the line and clamped so that scaling stays within int. A non-finite x
  // maps to the line's start.
  const double dx = std::isfinite(x) ? std::clamp(x - ln.rect.x(), -1e5, 1e5) : 0;
  // Adding ll.x turns the offset into the line's own logical coordinates.
  pango_layout_line_x_to_index(line, static_cast<int>(dx * PANGO_SCALE) + ll.x, &index, &trailing);
  std::size_t u = byteToUtf16Offset(s, static_cast<std::size_t>(std::max(0, index)));
  // Kept within the line's characters, so a point past the end maps to its last character. For
  // example, range {5,3} clamps to 5..7.
  if (ln.range.length > 0) u = std::clamp(u, ln.range.location, ln.range.end() - 1);
  return u;
}

// ---- measuring ----

Size measureText(std::string_view text, const Font& font, Size constrained, const ParagraphStyle& style) {
  // Empty text measures zero without building a layout.
  if (text.empty()) return {0, 0};
  AttributedText t{std::string(text)};
  t.setDefaultFont(font);
  t.setParagraphStyle(style);
  auto layout = TextLayout::create(t, constrained.width, constrained.height);
  Size s = layout->fittingSize();
  // The width never exceeds the constraint rounded up. For example, a constraint of 80.2 with a
  // wider clipped line gives 81.
  if (limited(constrained.width)) s.width = std::min(s.width, std::ceil(constrained.width));
  return s;
}

Size measureText(std::string_view text, const Font& font, Size constrained, LineBreakMode mode, int numberOfLines) {
  ParagraphStyle style;
  style.lineBreakMode = mode;
  style.numberOfLines = numberOfLines;
  // Mode and line count go into an otherwise default ParagraphStyle.
  return measureText(text, font, constrained, style);
}

}  // namespace pf
