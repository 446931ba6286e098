// pf::Button: a control with a title, a picture and a background picture for each state
// (normal, highlighted, selected, disabled), falling back to the normal state's. It lays its
// picture and title out side by side, centred in its content rectangle, each moved by its edge
// insets. Main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/gfx/image.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace pf {

// Only RoundedRect changes the title colours and the drawing; the other types draw like Custom.
enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
 public:
  // The created button already has its title label and image view.
  static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom, Rect frame = {});

  ButtonType buttonType() const { return type_; }

  // state is a ControlState bitmask used as an exact key. A nullopt or null value removes that
  // key, so the state falls back again.
  void setTitle(std::optional<std::string> title, unsigned state);
  void setTitleColor(std::optional<Color> color, unsigned state);
  void setTitleShadowColor(std::optional<Color> color, unsigned state);
  void setImage(std::shared_ptr<const Image> image, unsigned state);
  void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state);

  // What is set for exactly that state, or the fallback the button would use.
  std::optional<std::string> titleForState(unsigned state) const;
  // Falls back to white when neither the state nor Normal has a colour; the picture getters fall
  // back to null.
  Color titleColorForState(unsigned state) const;
  std::shared_ptr<const Image> imageForState(unsigned state) const;
  std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;

  // Returns an empty string when neither the current state nor its fallbacks has a title.
  std::string currentTitle() const;
  Color currentTitleColor() const { return titleColorForState(state()); }
  std::shared_ptr<const Image> currentImage() const { return imageForState(state()); }
  std::shared_ptr<const Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

  // Both accessors create their view on first call and add it as a subview.
  std::shared_ptr<Label> titleLabel();
  std::shared_ptr<ImageView> imageView();
  // Calls titleLabel(), so the label exists even if this runs first.
  void setFont(const Font& f) { titleLabel()->setFont(f); setNeedsLayout(); }

  EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; setNeedsLayout(); }
  EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(EdgeInsets e) { titleInsets_ = e; setNeedsLayout(); }
  EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(EdgeInsets e) { imageInsets_ = e; setNeedsLayout(); }
  bool adjustsImageWhenHighlighted() const { return adjustsHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool on) { adjustsHighlighted_ = on; }
  bool adjustsImageWhenDisabled() const { return adjustsDisabled_; }
  void setAdjustsImageWhenDisabled(bool on) { adjustsDisabled_ = on; }
  bool showsTouchWhenHighlighted() const { return showsTouch_; }
  void setShowsTouchWhenHighlighted(bool on) { showsTouch_ = on; }

  // The size ignores the proposed size: picture plus title, at least the background picture's
  // size, plus the content insets.
  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;
  void draw(Canvas& canvas) override;

 protected:
  Button(ButtonType type, const Rect& frame);
  // Re-resolves every per-state value when enabled, selected or highlighted changes.
  void stateDidChange() override;

 private:
  // Tries the exact state, then Selected if that bit is set, then Normal.
  template <class T>
  static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
  void refreshContent();
  Size titleSize() const;

  ButtonType type_;
  // Keyed by the full state bitmask, so a combined state such as Selected|Highlighted is its own
  // key.
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, Color> shadowColors_;
  std::map<unsigned, std::shared_ptr<const Image>> images_;
  std::map<unsigned, std::shared_ptr<const Image>> backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  // contentInsets_ shrinks the area used for all content. The other two insets each shift their
  // view by half their difference, and imageInsets_ also limits how large the picture may be.
  EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  bool adjustsHighlighted_ = true;
  bool adjustsDisabled_ = true;
  bool showsTouch_ = false;
};

}  // namespace pf
