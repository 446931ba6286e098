/*
 * Shows one image, a highlighted alternative, or a timer-driven sequence of frames, and draws
 * whichever one displayedImage picks according to the content mode. startAnimating schedules a
 * repeating Timer that advances frame_ and asks for redraws. The timer ends on stopAnimating, when
 * the repeat limit is reached, when the frame list is empty, or when the view is gone.
 */
#include "platform/ui/image_view.h"

#include "platform/gfx/canvas.h"

namespace pf {

std::shared_ptr<ImageView> ImageView::create(Rect frame) { return std::shared_ptr<ImageView>(new ImageView(frame)); }

std::shared_ptr<ImageView> ImageView::create(std::shared_ptr<const Image> image) {
  Size s = image ? image->size() : Size{};
  // The view takes the image's size at the origin; a null image gives an empty frame.
  auto v = create(Rect{0, 0, s.width, s.height});
  v->setImage(std::move(image));
  return v;
}

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::~ImageView() {
  if (timer_) timer_->invalidate();
}

void ImageView::setImage(std::shared_ptr<const Image> image) {
  setNeedsDisplay();
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<const Image>> frames) {
  setNeedsDisplay();
  frames_ = std::move(frames);
  if (frames_.empty()) stopAnimating();
}

void ImageView::startAnimating() {
  setNeedsDisplay();
  // Does nothing when there are no frames or a timer is already running, so a second call does not
  // restart the sequence.
  if (frames_.empty() || timer_) return;
  frame_ = 0;
  ticks_ = 0;
  // With no duration the frames play at 30 a second: 6 frames give 0.2 seconds in total and a
  // 1/30-second step.
  double total = duration_ > 0 ? duration_ : frames_.size() / 30.0;
  double step = total / static_cast<double>(frames_.size());
  std::weak_ptr<View> weak = self();
  timer_ = Timer::schedule(step, true, [weak](Timer& t) {
    auto v = std::static_pointer_cast<ImageView>(weak.lock());
    if (!v || v->frames_.empty()) {
      t.invalidate();
      return;
    }
    ++v->ticks_;
    int n = static_cast<int>(v->frames_.size());
    // With 4 frames and repeat 2, ticks 1 to 7 show frames 1, 2, 3, 0, 1, 2, 3 after the starting
    // 0, and tick 8 stops the animation.
    if (v->repeat_ > 0 && v->ticks_ >= n * v->repeat_) {
      v->stopAnimating();
      return;
    }
    v->frame_ = v->ticks_ % n;
    v->setNeedsDisplay();
  });
}

void ImageView::stopAnimating() {
  setNeedsDisplay();
  if (timer_) timer_->invalidate();
  timer_.reset();
  frame_ = 0;
}

std::shared_ptr<const Image> ImageView::displayedImage() const {
  // The modulo keeps frame_ in range if the list was replaced by a shorter one while the animation
  // runs.
  if (timer_ && !frames_.empty()) return frames_[static_cast<std::size_t>(frame_) % frames_.size()];
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Size ImageView::sizeThatFits(Size) const {
  auto img = displayedImage();
  return img ? img->size() : Size{};
}

void ImageView::drawImage(Canvas& canvas, const Image& image, const Rect& b, ViewContentMode mode) {
  Size s = image.size();
  switch (mode) {
    case ViewContentMode::ScaleToFill:
    case ViewContentMode::Redraw:
      canvas.drawImage(image, b);
      return;
    case ViewContentMode::AspectFit:
      canvas.drawImage(image, b, ContentMode::AspectFit);
      return;
    case ViewContentMode::AspectFill:
      canvas.drawImage(image, b, ContentMode::AspectFill);
      return;
    default:
      break;
  }
  // The other modes draw at natural size, centred on any axis the mode does not pin. A 40×20 image
  // in 100×100 bounds with Bottom lands at (30, 80).
  double x = b.x() + (b.width() - s.width) / 2, y = b.y() + (b.height() - s.height) / 2;
  switch (mode) {
    case ViewContentMode::Top: y = b.y(); break;
    case ViewContentMode::Bottom: y = b.maxY() - s.height; break;
    case ViewContentMode::Left: x = b.x(); break;
    case ViewContentMode::Right: x = b.maxX() - s.width; break;
    case ViewContentMode::TopLeft: x = b.x(); y = b.y(); break;
    case ViewContentMode::TopRight: x = b.maxX() - s.width; y = b.y(); break;
    case ViewContentMode::BottomLeft: x = b.x(); y = b.maxY() - s.height; break;
    case ViewContentMode::BottomRight: x = b.maxX() - s.width; y = b.maxY() - s.height; break;
    default: break;
  }
  canvas.drawImage(image, Rect{x, y, s.width, s.height});
}

void ImageView::draw(Canvas& canvas) {
  auto img = displayedImage();
  if (img) drawImage(canvas, *img, bounds(), contentMode());
}

}  // namespace pf
