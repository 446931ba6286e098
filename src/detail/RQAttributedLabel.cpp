/*
 * A label that draws attributed text with inline pictures and lets web links, plus phone numbers
 * where the device can dial, be tapped open. Text arrives plain through setText, with the
 * plain-property setters keeping the stored attributed text in step, or already attributed with
 * image records through setAttString_withImages. Drawing and link hit tests share one cached
 * layout, built from snapshot_ and rebuilt once displayRequests() has moved on since it was made.
 * snapshot_ is copied from stored_ by recomputeLinksInTextIfNeeded and sizeThatFits, and by draw
 * when it is still empty. A touch remembers the link under its start and opens it on release if it
 * ended on that link or barely moved.
 */
#include "detail/RQAttributedLabel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/AppImages.h"
#include "common/BlankText.h"
#include "detail/LinkDetectorCache.h"
#include "detail/RichTextSizing.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"

namespace {

// Line ends as "\n" alone, blanks off both ends.
std::string trimmed(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A \r is dropped only when a \n follows it: "a\r\nb" becomes "a\nb", while "a\rb" stays as it
    // is.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return std::string(BlankText::trimmed(out));
}

// Truncated towards zero, as whole points.
int wholePoints(double d) { return static_cast<int>(std::isfinite(d) ? std::clamp(d, -1e6, 1e6) : 1e6); }

}  // namespace

std::shared_ptr<RQAttributedLabel> RQAttributedLabel::initWithFrame(pf::Rect frame) {
  return std::shared_ptr<RQAttributedLabel>(new RQAttributedLabel(frame));
}

RQAttributedLabel::RQAttributedLabel(const pf::Rect& frame) : pf::Label(frame) {
  // Interactive so touches reach the link handling; Redraw so a change of size redraws the text
  // instead of stretching it.
  setUserInteractionEnabled(true);
  setContentMode(pf::ViewContentMode::Redraw);
  std::uint64_t types = pf::LinkDetector::kLink;
  // Web links are always detected; phone numbers only when the application can open a tel: URL.
  if (pf::Application::shared().canOpenURL("tel:0")) types |= pf::LinkDetector::kPhoneNumber;
  linkTypes_ = types;
  detector_ = LinkDetectorCache::detectorForTypes(types);
}

// ---- text ----

void RQAttributedLabel::setAttString_withImages(pf::AttributedText text, std::vector<InlineImageRecord> images) {
  // Replaces the records wholesale; a record whose location is not a placeholder of this text
  // draws no picture.
  images_ = std::move(images);
  setAttributedText(std::move(text));
}

void RQAttributedLabel::setAttributedText(pf::AttributedText text) {
  // Only stored_ changes here; snapshot_, which drawing uses, keeps the previous text until it is
  // copied again.
  stored_ = std::move(text);
  setNeedsDisplay();
}

const pf::AttributedText& RQAttributedLabel::attributedText() {
  static const pf::AttributedText kNone;
  // Plain text with no attributed text is turned into attributed text on first read and kept; with
  // neither, the shared empty value comes back.
  if (!stored_ && !text().empty()) stored_ = fromPlainProperties();
  return stored_ ? *stored_ : kNone;
}

pf::AttributedText RQAttributedLabel::fromPlainProperties() const {
  pf::AttributedText t(text(), font(), textColor());
  pf::ParagraphStyle style;
  style.alignment = textAlignment();
  style.lineBreakMode = lineBreakMode();
  t.setParagraphStyle(style);
  return t;
}

void RQAttributedLabel::setText(std::string plain) {
  pf::Label::setText(trimmed(std::move(plain)));
  // Empty after trimming clears the attributed text, so draw falls back to the plain label.
  if (text().empty()) stored_.reset();
  else stored_ = fromPlainProperties();
  setNeedsDisplay();
}

void RQAttributedLabel::setFont(pf::Font font) {
  // The stored text follows the plain property; with nothing stored, only the plain property
  // changes.
  if (stored_) stored_->setFont(font);
  pf::Label::setFont(std::move(font));
}

void RQAttributedLabel::setTextColor(pf::Color color) {
  if (stored_) stored_->setColor(color);
  pf::Label::setTextColor(color);
}

void RQAttributedLabel::setTextAlignment(pf::TextAlignment alignment) {
  if (stored_) {
    pf::ParagraphStyle style = stored_->paragraphStyle();
    style.alignment = alignment;
    // Alignment and line break mode are written together from the current plain values, so
    // changing one keeps the other.
    style.lineBreakMode = lineBreakMode();
    stored_->setParagraphStyle(style);
  }
  pf::Label::setTextAlignment(alignment);
}

void RQAttributedLabel::setLineBreakMode(pf::LineBreakMode mode) {
  if (stored_) {
    pf::ParagraphStyle style = stored_->paragraphStyle();
    style.alignment = textAlignment();
    style.lineBreakMode = mode;
    stored_->setParagraphStyle(style);
  }
  pf::Label::setLineBreakMode(mode);
}

void RQAttributedLabel::setNumberOfLines(int count) {
  // Counts of 0 or below reach only the base label; lineNumber_ keeps its last positive value.
  if (count > 0) lineNumber_ = count;
  pf::Label::setNumberOfLines(count);
}

void RQAttributedLabel::recomputeLinksInTextIfNeeded() {
  // Builds stored_ from the plain properties if needed, then makes it the text that is drawn and
  // hit-tested.
  attributedText();
  snapshot_ = stored_;
}

pf::Size RQAttributedLabel::sizeThatFits(pf::Size size) const {
  // Though const, this updates snapshot_, so measuring also changes what is drawn next.
  snapshot_ = stored_;
  if (!snapshot_) return {0, 0};
  return RichTextSizing::fittingSize(*snapshot_, size);
}

void RQAttributedLabel::setUnderlineLinks(bool on) {
  // Sets or clears only the single-underline bit; the other bits of underlineStyle_ stay.
  underlineStyle_ = on ? (underlineStyle_ | kUnderlineSingle) : (underlineStyle_ & ~kUnderlineSingle);
  setNeedsDisplay();
}

// ---- layout ----

pf::AttributedText RQAttributedLabel::drawnText() const {
  // Called only after ensureFrame has found snapshot_ set.
  pf::AttributedText t = *snapshot_;
  // A highlighted label draws all its text in highlightedTextColor.
  if (isHighlighted()) t.setColor(highlightedTextColor());
  return t;
}

std::shared_ptr<const pf::TextLayout> RQAttributedLabel::textFrame() const {
  // The cached layout counts only while no redraw has been requested since it was built.
  return frame_ && frameStamp_ == displayRequests() ? frame_ : nullptr;
}

const pf::TextLayout* RQAttributedLabel::ensureFrame() const {
  if (frame_ && frameStamp_ == displayRequests()) return frame_.get();
  // A setNeedsDisplay since the last build makes the layout stale, so it is rebuilt here.
  frame_.reset();
  if (!snapshot_) return nullptr;
  const pf::Rect b = bounds();
  pf::AttributedText text = drawnText();
  if (lineNumber_ > 0) {
    // Only lines that fit in the bounds count towards the limit; the text is cut after the last
    // allowed one.
    auto inBounds = pf::TextLayout::create(text, b.width(), b.height());
    // Example: lineNumber_ 2 with four lines fitting cuts the text at the end of line index 1, so
    // the layout below holds two lines.
    if (inBounds->lineCount() > lineNumber_)
      text = text.prefix(inBounds->lines()[static_cast<std::size_t>(lineNumber_ - 1)].range.end());
  }
  // Laid out from the top with room to spare below the bounds, so no line is left out for lack
  // of room; whatever falls below the bounds is simply not seen.
  auto whole = pf::TextLayout::create(text, b.width(), 0);
  // Example: text 60 high in bounds 40 high gives delta ceil(20) + 10 = 30 and a drawing rect 70
  // high. Text shorter than the bounds still gets 10 extra, and linkAtPoint tests touches against
  // this rect.
  const double delta = std::max(0.0, std::ceil(whole->size().height - b.height())) + 10;
  drawingRect_ = pf::Rect(b.x(), b.y(), b.width(), b.height() + delta);
  frame_ = std::move(whole);
  // Stamped with the current request count, so the next setNeedsDisplay makes it stale.
  frameStamp_ = displayRequests();
  return frame_.get();
}

// ---- drawing ----

void RQAttributedLabel::draw(pf::Canvas& canvas) {
  if (!stored_) {
    // With no attributed text, the base label draws the plain text.
    pf::Label::draw(canvas);
    return;
  }
  // An owner that never took a snapshot gets one now rather than a blank label.
  if (!snapshot_) snapshot_ = stored_;
  // Reuses the layout, or rebuilds it if a redraw was requested after it was made.
  const pf::TextLayout* frame = ensureFrame();
  if (!frame) return;
  const pf::Rect b = bounds();
  // save and restore keep the shadow from reaching later drawing on the canvas.
  canvas.save();
  // The shadow falls from the text and from its pictures alike.
  if (auto shadow = shadowColor()) canvas.setShadow(shadowOffset(), 0, *shadow);
  // The pictures are drawn after the text, so they sit over their placeholder characters.
  canvas.drawTextLayout(*frame, b.origin, false);
  if (!images_.empty()) attachImagesWithFrame_withImages_withContext(*frame, images_, canvas);
  canvas.restore();
}

void RQAttributedLabel::attachImagesWithFrame_withImages_withContext(const pf::TextLayout& frame,
                                                                     const std::vector<InlineImageRecord>& images,
                                                                     pf::Canvas& canvas) const {
  if (images.empty()) return;
  const pf::Rect b = bounds();
  std::size_t current = 0;
  // Records are taken in order and the walk only moves forward, so records must be sorted by
  // location.
  std::size_t loc = images[0].location;
  const auto& placed = frame.attachments();
  std::size_t next = 0;  // the first placed attachment not yet passed
  // Runs in order: the text between placeholders, and each placeholder alone. A run that holds
  // the current record's location takes it (a picture only on a placeholder); the next record
  // waits for a later run, so a record never reached holds back all after it.
  for (const auto& line : frame.lines()) {
    std::size_t at = line.range.location;
    const std::size_t end = line.range.end();
    while (at < end) {
      const pf::TextLayout::PlacedAttachment* box = nullptr;
      std::size_t runEnd = end;
      while (next < placed.size() && placed[next].index < at) ++next;
      // With an attachment later in the line, the run is that one character when it starts here,
      // and otherwise stops just before it.
      if (next < placed.size() && placed[next].index < end) {
        if (placed[next].index == at) {
          box = &placed[next];
          runEnd = at + 1;
        } else {
          runEnd = placed[next].index;
        }
      }
      // Example: records and placeholders at 2 and 8. Run [0,2) does not hold 2; run [2,3) is the
      // placeholder and draws picture 0; the walk then waits for a run holding 8.
      if (loc >= at && loc < runEnd) {
        if (box) {
          // A file with no image draws nothing but still uses up its record.
          if (auto picture = AppImages::named(images[current].fileName))
            canvas.drawImage(*picture, box->rect.offsetBy(b.x(), b.y() + kPictureDrop));
        }
        // Stops once every record is used.
        if (++current >= images.size()) return;
        loc = images[current].location;
      }
      at = runEnd;
    }
  }
}

// ---- links and touches ----

void RQAttributedLabel::setAutomaticallyAddLinksForType(std::uint64_t mask) {
  // A mask of 0 gets no detector, which turns link lookup off.
  linkTypes_ = mask;
  detector_ = LinkDetectorCache::detectorForTypes(mask);
  setNeedsDisplay();
}

std::optional<pf::DetectedLink> RQAttributedLabel::linkAtCharacterIndex(std::size_t index) const {
  if (!stored_ || linkTypes_ == 0 || !detector_) return std::nullopt;
  // Detects over the whole stored text on each lookup; the first link containing the index wins.
  for (pf::DetectedLink& link : detector_->detect(stored_->string()))
    if (link.contains(index)) return std::move(link);
  return std::nullopt;
}

std::optional<pf::DetectedLink> RQAttributedLabel::linkAtPoint(pf::Point p) const {
  const pf::TextLayout* frame = ensureFrame();
  if (!frame) return std::nullopt;
  const pf::Rect d = drawingRect_;
  // A touch more than 5 points above or below the drawing rect finds no link.
  if (!pf::Rect(d.x(), d.y() - 5, d.width(), d.height() + 10).contains(p)) return std::nullopt;
  const pf::Rect b = bounds();
  const auto& lines = frame->lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const pf::Rect l = lines[i].rect.offsetBy(b.x(), b.y());
    // Each line's rect is widened 5 points up and down, so a touch between close lines can try
    // both; the first line with a link at that x wins.
    if (!pf::Rect(l.x(), l.y() - 5, l.width(), l.height() + 10).contains(p)) continue;
    // x is taken relative to the bounds origin; a line with no character at that x is skipped.
    auto index = frame->characterIndexOnLine(static_cast<int>(i), p.x - b.x());
    if (!index) continue;
    if (auto link = linkAtCharacterIndex(*index)) return link;
  }
  return std::nullopt;
}

std::shared_ptr<pf::View> RQAttributedLabel::hitTest(pf::Point p) {
  auto hit = pf::Label::hitTest(p);
  // Touches off the links belong to the view behind (the row, for one).
  if (hit.get() == this && onlyLinks_ && !linkAtPoint(p)) return nullptr;
  return hit;
}

void RQAttributedLabel::touchesBegan(const std::vector<pf::Touch>& touches) {
  if (touches.empty()) return;
  const pf::Point p = touches.front().locationInView(this);
  // Remembers the link under the first touch, or none, and where the touch began.
  activeLink_ = linkAtPoint(p);
  touchStart_ = p;
  setNeedsDisplay();
}

void RQAttributedLabel::touchesEnded(const std::vector<pf::Touch>& touches) {
  if (touches.empty()) return;
  const pf::Point q = touches.front().locationInView(this);
  const auto ended = linkAtPoint(q);
  // Movement is truncated to whole points, so 3.9 counts as 3.
  const int dx = wholePoints(touchStart_.x - q.x), dy = wholePoints(touchStart_.y - q.y);
  // A touch that stays within kTapSlop each way counts as in place, even if it ends off the link.
  const bool inPlace = dx >= -kTapSlop && dx <= kTapSlop && dy >= -kTapSlop && dy <= kTapSlop;
  if (activeLink_) {
    const bool sameLink =
        ended && ended->location == activeLink_->location && ended->length == activeLink_->length;
    // Opens when the touch ended on the same link (same location and length) or stayed in place;
    // otherwise the press is dropped.
    if (sameLink || inPlace) {
      auto d = delegate();
      // A delegate may decline; with no delegate, or no answer from it, the link is followed.
      const bool follow = !d || d->attributedLabel_shouldFollowLink(*this, *activeLink_).value_or(true);
      if (follow) {
        std::string url = activeLink_->url;
        if (activeLink_->type == pf::LinkDetector::kPhoneNumber) {
          std::string number = activeLink_->phoneNumber;
          // Spaces are removed before the tel: URL is built, so "555 0100" becomes "tel:5550100".
          number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
          url = "tel:" + number;
        }
        pf::Application::shared().openURL(url);
      }
    }
  }
  // The pressed link is cleared whether or not it opened.
  activeLink_.reset();
  setNeedsDisplay();
}

void RQAttributedLabel::touchesCancelled(const std::vector<pf::Touch>&) {
  // A cancelled touch opens nothing and clears the pressed link.
  activeLink_.reset();
  setNeedsDisplay();
}
