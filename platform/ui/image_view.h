// pf::ImageView: shows a picture placed by its content mode, or cycles through animation frames
// on the platform clock (a repeating timer on the main run loop). Takes no touches by default.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/run_loop.h"
#include "platform/gfx/image.h"
#include "platform/ui/view.h"

namespace pf {

class ImageView : public View {
 public:
  static std::shared_ptr<ImageView> create(Rect frame = {});
  static std::shared_ptr<ImageView> create(std::shared_ptr<const Image> image);  // sized to the picture
  ~ImageView() override;

  const std::shared_ptr<const Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image);
  const std::shared_ptr<const Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<const Image> image) { highlightedImage_ = std::move(image); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }

  const std::vector<std::shared_ptr<const Image>>& animationImages() const { return frames_; }
  void setAnimationImages(std::vector<std::shared_ptr<const Image>> frames);
  double animationDuration() const { return duration_; }  // 0: 1/30 s a frame
  void setAnimationDuration(double s) { duration_ = s; }
  int animationRepeatCount() const { return repeat_; }  // 0 or below: forever
  void setAnimationRepeatCount(int n) { repeat_ = n; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return timer_ != nullptr; }
  int currentFrame() const { return frame_; }
  // What draw() shows now: the running frame, the highlighted picture or the picture.
  std::shared_ptr<const Image> displayedImage() const;

  Size sizeThatFits(Size size) const override;
  void draw(Canvas& canvas) override;

  // Draws a picture into `bounds` as a view of that content mode would.
  static void drawImage(Canvas& canvas, const Image& image, const Rect& bounds, ViewContentMode mode);

 protected:
  explicit ImageView(const Rect& frame);

 private:
  std::shared_ptr<const Image> image_, highlightedImage_;
  bool highlighted_ = false;
  std::vector<std::shared_ptr<const Image>> frames_;
  double duration_ = 0;
  int repeat_ = 0;
  std::shared_ptr<Timer> timer_;
  int frame_ = 0;
  int ticks_ = 0;
};

}  // namespace pf
