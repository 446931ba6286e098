// RQAttributedLabel: the label of every comment, private message and live-room line. It draws a
// snapshot of its attributed text through pf::TextLayout, paints the inline emoji pictures over
// their placeholders, may stop after its first lineNumber() lines, and makes web links and phone
// numbers tappable (drawn as plain text: a link is an invisible tap target).
//
// The text goes through three stages: stored (setAttributedText), snapshot (taken by
// recomputeLinksInTextIfNeeded or sizeThatFits; drawing and measuring use only it), and the
// cached layout, made at the first drawing or hit test after a redisplay request. Every
// redisplay request, whoever makes it, lets the cached layout go. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/InlineImageRecord.h"
#include "platform/core/link_detector.h"
#include "platform/ui/label.h"

class RQAttributedLabel;

class RQAttributedLabelDelegate {
 public:
  virtual ~RQAttributedLabelDelegate() = default;
  // Asked before a tapped link opens; nullopt (not implemented) opens it.
  virtual std::optional<bool> attributedLabel_shouldFollowLink(RQAttributedLabel& label, const pf::DetectedLink& link) {
    (void)label, (void)link;
    return std::nullopt;
  }
  // Declared for delegates; the label never asks it (links look like the text around them).
  virtual std::optional<pf::Color> attributedLabel_colorForLink_underlineStyle(RQAttributedLabel& label,
                                                                              const pf::DetectedLink& link,
                                                                              unsigned* underlineStyle) {
    (void)label, (void)link, (void)underlineStyle;
    return std::nullopt;
  }
};

class RQAttributedLabel : public pf::Label {
 public:
  static constexpr unsigned kUnderlineSingle = 1;
  // How far a finger may move (whole points, towards zero) and still tap the link it began on.
  static constexpr int kTapSlop = 9;
  // The picture hangs this far below the baseline, as the placeholders were drawn.
  static constexpr double kPictureDrop = 3;

  static std::shared_ptr<RQAttributedLabel> initWithFrame(pf::Rect frame = {});

  // Text.
  void setAttString_withImages(pf::AttributedText text, std::vector<InlineImageRecord> images);
  void setAttributedText(pf::AttributedText text);
  // The stored text; built from the plain properties when none is stored.
  const pf::AttributedText& attributedText();
  bool hasAttributedText() const { return stored_.has_value(); }
  const std::optional<pf::AttributedText>& attributedTextWithLinks() const { return snapshot_; }
  const std::vector<InlineImageRecord>& images() const { return images_; }

  void setText(std::string plain);
  void setFont(pf::Font font);
  void setTextColor(pf::Color color);
  void setTextAlignment(pf::TextAlignment alignment);
  void setLineBreakMode(pf::LineBreakMode mode);
  void setNumberOfLines(int count);
  int lineNumber() const { return lineNumber_; }

  void recomputeLinksInTextIfNeeded();
  pf::Size sizeThatFits(pf::Size size) const override;
  void setUnderlineLinks(bool on);
  unsigned linkUnderlineStyle() const { return underlineStyle_; }

  // Links.
  void setAutomaticallyAddLinksForType(std::uint64_t mask);
  std::uint64_t automaticallyAddLinksForType() const { return linkTypes_; }
  std::optional<pf::DetectedLink> linkAtCharacterIndex(std::size_t index) const;
  std::optional<pf::DetectedLink> linkAtPoint(pf::Point point) const;
  const std::optional<pf::DetectedLink>& activeLink() const { return activeLink_; }
  bool onlyCatchTouchesOnLinks() const { return onlyLinks_; }
  void setOnlyCatchTouchesOnLinks(bool on) { onlyLinks_ = on; }
  std::shared_ptr<RQAttributedLabelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<RQAttributedLabelDelegate> d) { delegate_ = std::move(d); }

  // The cached layout (nullptr until made) and the rectangle it was made in, in the label's
  // coordinates: the bounds reaching down past the text.
  std::shared_ptr<const pf::TextLayout> textFrame() const;
  pf::Rect drawingRect() const { return drawingRect_; }

  std::shared_ptr<pf::View> hitTest(pf::Point point) override;
  void touchesBegan(const std::vector<pf::Touch>& touches) override;
  void touchesEnded(const std::vector<pf::Touch>& touches) override;
  void touchesCancelled(const std::vector<pf::Touch>& touches) override;

  // Drawing (drawTextInRect).
  void draw(pf::Canvas& canvas) override;
  void attachImagesWithFrame_withImages_withContext(const pf::TextLayout& frame,
                                                    const std::vector<InlineImageRecord>& images,
                                                    pf::Canvas& canvas) const;

 protected:
  explicit RQAttributedLabel(const pf::Rect& frame);

 private:
  pf::AttributedText fromPlainProperties() const;
  // The snapshot as drawn now (highlight colour applied).
  pf::AttributedText drawnText() const;
  const pf::TextLayout* ensureFrame() const;

  std::optional<pf::AttributedText> stored_;
  mutable std::optional<pf::AttributedText> snapshot_;
  std::vector<InlineImageRecord> images_;
  int lineNumber_ = 0;
  mutable std::shared_ptr<const pf::TextLayout> frame_;
  mutable int frameStamp_ = -1;
  mutable pf::Rect drawingRect_;
  std::uint64_t linkTypes_ = 0;
  std::shared_ptr<const pf::LinkDetector> detector_;
  std::optional<pf::DetectedLink> activeLink_;
  pf::Point touchStart_;
  bool onlyLinks_ = true;
  unsigned underlineStyle_ = kUnderlineSingle;
  std::weak_ptr<RQAttributedLabelDelegate> delegate_;
};
