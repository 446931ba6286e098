// pf::Hud: the heads-up overlay: a dark rounded box in the middle of a view with a spinner, a
// text (and a smaller detail text), a success or error mark or a picture of the caller's, over
// an optional mask that takes every touch meant for the view below. hide() can wait a delay on
// the platform clock (pf::after), so tests drive it with the manual clock. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/image.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace pf {

enum class HudStyle { Spinner, Text, Success, Error, Picture };

class Hud : public View {
 public:
  // A hud covering `view`, added to it and shown.
  static std::shared_ptr<Hud> showInView(const std::shared_ptr<View>& view, HudStyle style = HudStyle::Spinner,
                                         std::string text = "", bool animated = true);
  // A text (or success/error) hud that hides itself after `seconds`.
  static std::shared_ptr<Hud> flash(const std::shared_ptr<View>& view, std::string text, double seconds,
                                    HudStyle style = HudStyle::Text);
  // The topmost hud in a view; hides every hud in it. Return how many.
  static std::shared_ptr<Hud> hudForView(const std::shared_ptr<View>& view);
  static int hideAllInView(const std::shared_ptr<View>& view, bool animated);

  HudStyle style() const { return style_; }
  void setStyle(HudStyle s);
  const std::string& text() const { return label_->text(); }
  void setText(std::string t);
  const std::string& detailText() const { return detail_->text(); }
  void setDetailText(std::string t);
  void setPicture(std::shared_ptr<const Image> picture);
  // The mask: true (the default) blocks touches to the views below; false lets them through
  // everywhere but the box.
  bool blocksTouches() const { return blocksTouches_; }
  void setBlocksTouches(bool on) { blocksTouches_ = on; }
  bool dimsBackground() const { return dims_; }
  void setDimsBackground(bool on);

  void show(bool animated);
  // Hides now (fading over kFadeDuration when animated) or after `delay` seconds.
  void hide(bool animated, double delay = 0);
  bool isShowing() const { return showing_; }
  // Runs once the hud has gone.
  void setCompletion(std::function<void()> f) { completion_ = std::move(f); }
  static constexpr double kFadeDuration = 0.3;

  std::shared_ptr<View> hitTest(Point p) override;
  void layoutSubviews() override;
  void draw(Canvas& canvas) override;

 protected:
  Hud() : View(Rect{}) {}
  void setUp();

 private:
  void finishHide();
  HudStyle style_ = HudStyle::Spinner;
  std::shared_ptr<ActivityIndicator> spinner_;
  std::shared_ptr<ImageView> picture_;
  std::shared_ptr<Label> label_, detail_;
  std::shared_ptr<const Image> custom_;
  bool blocksTouches_ = true;
  bool dims_ = false;
  bool showing_ = false;
  unsigned hideToken_ = 0;
  Rect box_;
  std::function<void()> completion_;
};

}  // namespace pf
