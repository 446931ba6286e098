// UIPlaceHolderTextView: a text view that shows a grey placeholder while it has no text.
// The placeholder label (tag 999) is made once the placeholder is set and the view is laid out;
// it hides whenever there is text. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/color.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace pf {
class Label;
}

class UIPlaceHolderTextView : public pf::TextView {
 public:
  static constexpr int kPlaceholderTag = 999;
  static std::shared_ptr<UIPlaceHolderTextView> create(pf::Rect frame = {});
  ~UIPlaceHolderTextView() override;

  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string text);
  pf::Color placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(pf::Color c) { placeholderColor_ = c; }
  const std::shared_ptr<pf::Label>& placeHolderLabel() const { return placeHolderLabel_; }

  void setText(std::string text);
  void textChanged();
  void layoutSubviews() override;

 protected:
  explicit UIPlaceHolderTextView(const pf::Rect& frame);

 private:
  void makeLabel();
  std::string placeholder_;
  pf::Color placeholderColor_ = pf::Color(0xFFAAAAAAu);
  std::shared_ptr<pf::Label> placeHolderLabel_;
};

// spaceTextField: a text field with inner margins: the text 6 points in, the editing area 8 points
// right and 2 down, the placeholder from (8, 2) with the width less 16.
class spaceTextField : public pf::TextField {
 public:
  static std::shared_ptr<spaceTextField> create(pf::Rect frame = {});
  pf::Rect textRectForBounds(pf::Rect bounds) const override;
  pf::Rect editingRectForBounds(pf::Rect bounds) const override;
  pf::Rect placeholderRectForBounds(pf::Rect bounds) const override;

 protected:
  explicit spaceTextField(const pf::Rect& frame) : pf::TextField(frame) {}
};
