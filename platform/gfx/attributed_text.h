// pf::AttributedText: UTF-8 text with runs of font and colour, a paragraph style, and inline
// pictures (attachments) at character positions; pf::TextLayout lays it out at a width.
//
// Positions (ranges, character indexes) are UTF-16 code units, as the app counts them; they are
// converted to byte offsets at the Pango boundary. An AttributedText is a value and not
// synchronised; a TextLayout is immutable once made. Both may be made and read on any thread
// (Pango work is serialised by one process-wide lock), e.g. row heights on background threads.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/text.h"

namespace pf {

class Image;

struct TextRange {
  std::size_t location = 0;  // UTF-16 code units
  std::size_t length = 0;
  std::size_t end() const { return location + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// An inline picture: the character it sits on is laid out as a box of `size` whose bottom lies
// `descent` points below the baseline; the character's own glyph is not drawn.
struct TextAttachment {
  Size size;
  double descent = 0;
  std::shared_ptr<const Image> image;  // drawn scaled into the box; may be null (a blank box)
  std::string name;                    // free for the caller, e.g. the picture's file name
};

class AttributedText {
 public:
  AttributedText() = default;
  explicit AttributedText(std::string text, std::optional<Font> font = std::nullopt,
                          std::optional<Color> color = std::nullopt);

  const std::string& string() const { return text_; }
  std::size_t length() const;  // in UTF-16 code units

  // Appends text carrying the given attributes (none: the defaults below).
  void append(const std::string& text, std::optional<Font> font = std::nullopt,
              std::optional<Color> color = std::nullopt);
  // Appends one placeholder character ("*" unless given) that carries the attachment.
  // Returns its UTF-16 index.
  std::size_t appendAttachment(const TextAttachment& attachment, const std::string& placeholder = "*");
  void append(const AttributedText& other);

  // Attributes over a range; a later setting wins where ranges overlap. Ranges are clipped to the
  // text; a range past the end does nothing.
  void setFont(const Font& font, TextRange range);
  void setFont(const Font& font) { setFont(font, {0, length()}); }
  void setColor(Color color, TextRange range);
  void setColor(Color color) { setColor(color, {0, length()}); }
  void setAttachment(const TextAttachment& attachment, TextRange range);
  void setParagraphStyle(const ParagraphStyle& style) { paragraph_ = style; }

  // Text without explicit attributes uses these (system font 17, black).
  void setDefaultFont(const Font& f) { defaultFont_ = f; }
  void setDefaultColor(Color c) { defaultColor_ = c; }

  const ParagraphStyle& paragraphStyle() const { return paragraph_; }
  const Font& defaultFont() const { return defaultFont_; }
  Color defaultColor() const { return defaultColor_; }

  template <class T>
  struct Run {
    TextRange range;
    T value;
  };
  const std::vector<Run<Font>>& fontRuns() const { return fonts_; }
  const std::vector<Run<Color>>& colorRuns() const { return colors_; }
  const std::vector<Run<TextAttachment>>& attachmentRuns() const { return attachments_; }

  // The effective attribute at a UTF-16 index.
  Font fontAt(std::size_t index) const;
  Color colorAt(std::size_t index) const;

  // A copy holding the text's first `utf16Length` code units and the runs inside them.
  AttributedText prefix(std::size_t utf16Length) const;

 private:
  TextRange clip(TextRange r) const;

  std::string text_;
  std::vector<Run<Font>> fonts_;
  std::vector<Run<Color>> colors_;
  std::vector<Run<TextAttachment>> attachments_;
  ParagraphStyle paragraph_;
  Font defaultFont_ = Font::system(17);
  Color defaultColor_ = Color::black();
};

class TextLayout {
 public:
  struct Line {
    TextRange range;  // the characters on this line
    Rect rect;        // in layout coordinates (top-left of the layout is 0,0)
    double baseline;  // y of the baseline
  };
  struct PlacedAttachment {
    std::size_t index;  // UTF-16 index of the placeholder character
    Rect rect;          // the box, in layout coordinates
    TextAttachment attachment;
  };

  // Lays the text out at `width` (0 or below: unlimited) within `maxHeight` (0 or below:
  // unlimited). The paragraph style's numberOfLines and line-break mode apply.
  static std::shared_ptr<TextLayout> create(const AttributedText& text, double width, double maxHeight = 0);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // The laid-out size, exact (fractional) points.
  Size size() const { return size_; }
  // The same, each side rounded up to a whole point.
  Size fittingSize() const;
  int lineCount() const { return static_cast<int>(lines_.size()); }
  const std::vector<Line>& lines() const { return lines_; }
  // Only attachments whose placeholder is on a visible line.
  const std::vector<PlacedAttachment>& attachments() const { return placed_; }
  // The UTF-16 index of the character under a point (nearest on its line); nullopt off the lines.
  std::optional<std::size_t> characterIndexAt(Point p) const;
  // The UTF-16 index of the character at `x` (layout coordinates) on line `line`, the nearest one
  // of that line when x is off its ends; nullopt for a line that does not exist.
  std::optional<std::size_t> characterIndexOnLine(int line, double x) const;
  const AttributedText& text() const { return text_; }
  double width() const { return width_; }

  struct Impl;
  Impl* impl() const { return impl_.get(); }  // for the Canvas

 private:
  TextLayout();
  AttributedText text_;
  double width_ = 0;
  Size size_;
  std::vector<Line> lines_;
  std::vector<PlacedAttachment> placed_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
