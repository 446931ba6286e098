/*
 * Lets the user frame part of a picture inside a fixed crop box. A scroll view sized to the box
 * holds an image view, and an overlay that takes no touches dims everything around the box.
 * layoutSubviews works out the box and the picture's covering size whenever the image, crop size
 * or layout changes, and resets zoom to 1. hitTest sends every touch to the scroll view, and
 * croppedImage draws the scroll view's content at its current offset into a box-sized canvas.
 */
#include "camera/CropView.h"

#include <cmath>

#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/ui/screen.h"

namespace {

// Dims everything but the box and draws the box's outline.
class BoxOverlay : public pf::View {
 public:
  static std::shared_ptr<BoxOverlay> create(pf::Rect frame) {
    return std::shared_ptr<BoxOverlay>(new BoxOverlay(frame));
  }
  void setBox(pf::Rect box) {
    // Equal boxes skip the redraw request, since layout sets the box again on every pass.
    if (box == box_) return;
    box_ = box;
    setNeedsDisplay();
  }
  void draw(pf::Canvas& canvas) override {
    const pf::Rect b = bounds();
    // Before layout has given a box, nothing at all is drawn, not even the dimming.
    if (box_.width() <= 0 || box_.height() <= 0) return;
    canvas.setFillColor(pf::Color::black().withAlpha(CropView::kOutsideDim));
    // Full-width bands above and below the box, then the strips left and right of it, so no area
    // is dimmed twice.
    canvas.fillRect({b.x(), b.y(), b.width(), box_.y() - b.y()});
    canvas.fillRect({b.x(), box_.maxY(), b.width(), b.maxY() - box_.maxY()});
    canvas.fillRect({b.x(), box_.y(), box_.x() - b.x(), box_.height()});
    canvas.fillRect({box_.maxX(), box_.y(), b.maxX() - box_.maxX(), box_.height()});
    // Just outside the box, so the line never covers what is kept.
    canvas.setStrokeColor(pf::Color::white());
    canvas.setLineWidth(1);
    canvas.strokeRect(box_.insetBy(-0.5, -0.5));
  }

 private:
  explicit BoxOverlay(const pf::Rect& frame) : pf::View(frame) {
    setUserInteractionEnabled(false);
    setBackgroundColor(pf::Color::clear());
  }
  pf::Rect box_;
};

}  // namespace

std::shared_ptr<CropView> CropView::initWithFrame(pf::Rect frame) {
  // setUp calls shared_from_this, which needs the view already owned by a shared_ptr, so it cannot
  // run in the constructor.
  auto view = std::shared_ptr<CropView>(new CropView(frame));
  view->setUp();
  return view;
}

void CropView::setUp() {
  setUserInteractionEnabled(true);
  setBackgroundColor(pf::Color::clear());
  scrollView_ = ScrollView::create(bounds());
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  // As delegate, this view picks the view that zooms and stops flicks from gliding on.
  scrollView_->setDelegate(std::static_pointer_cast<CropView>(shared_from_this()));
  // The picture shows beyond the box too; only the box's part is kept.
  scrollView_->setClipsToBounds(false);
  scrollView_->setBackgroundColor(pf::Color::clear());
  addSubview(scrollView_);
  imageView_ = pf::ImageView::create(bounds());
  imageView_->setContentMode(pf::ViewContentMode::AspectFill);
  imageView_->setBackgroundColor(pf::Color::clear());
  scrollView_->addSubview(imageView_);
  // Here both frames are the view's bounds, so the minimum zoom starts at 1.
  scrollView_->setMinimumZoomScale(scrollView_->frame().width() / imageView_->frame().width());
  scrollView_->setMaximumZoomScale(kMaximumZoom);
  scrollView_->setZoomScale(1.0);
  scrollView_->setBounces(false);
  scrollView_->setBouncesZoom(false);
  overlay_ = BoxOverlay::create(bounds());
  overlay_->setAutoresizingMask(pf::Autoresizing::FlexibleWidth | pf::Autoresizing::FlexibleHeight);
  addSubview(overlay_);
}

void CropView::setImageToCrop(std::shared_ptr<const pf::Image> image) {
  imageView_->setImage(std::move(image));
  // The setter only marks layout as needed and layout sizes the picture, so the image and the crop
  // size may be set in either order.
  setNeedsLayout();
}

std::shared_ptr<const pf::Image> CropView::imageToCrop() const { return imageView_->image(); }

void CropView::setCropSize(pf::Size size) {
  cropSize_ = size;
  setNeedsLayout();
}

void CropView::layoutSubviews() {
  pf::View::layoutSubviews();
  auto image = imageToCrop();
  // Without an image or a positive crop size, layout leaves the earlier frames as they were.
  if (!image || cropSize_.width <= 0 || cropSize_.height <= 0) return;
  // Floor keeps the box on whole points, e.g. a 320-wide view with a 301-wide box gives floor(9.5)
  // = 9.
  const double x = std::floor((bounds().width() - cropSize_.width) / 2);
  const pf::Size s = image->size();
  if (s.width <= 0 || s.height <= 0) return;
  // The picture just covers the box along its shorter side.
  const pf::Size content = s.height < s.width ? pf::Size{s.width * cropSize_.height / s.height, cropSize_.height}
                                              : pf::Size{cropSize_.width, s.height * cropSize_.width / s.width};
  scrollView_->setFrame({x, kBoxTop, cropSize_.width, cropSize_.height});
  // The covering size is zoom 1: a new layout starts over from it.
  const bool zoomed = scrollView_->zoomScale() != 1.0;
  imageView_->setTransform(pf::AffineTransform::identity());
  scrollView_->setContentSize(content);
  imageView_->setFrame({0, 0, content.width, content.height});
  if (zoomed) scrollView_->setZoomScale(1.0);
  overlay_->setFrame(bounds());
  // overlay_ is stored as a plain view; this cast relies on setUp having made it a BoxOverlay.
  static_cast<BoxOverlay&>(*overlay_).setBox(cropBox());
}

pf::Rect CropView::cropBox() const { return scrollView_->frame(); }

std::shared_ptr<pf::View> CropView::hitTest(pf::Point point) {
  // Same guards as a plain hit test, but the hit goes to the scroll view whatever lies under the
  // point, the overlay included.
  if (isHidden() || !isUserInteractionEnabled() || !pointInside(point)) return nullptr;
  // Every touch on the view moves the picture, also outside the box.
  return scrollView_;
}

std::shared_ptr<pf::View> CropView::viewForZoomingInScrollView(pf::ScrollView&) { return imageView_; }

void CropView::scrollViewWillEndDragging_withVelocity_targetContentOffset(pf::ScrollView& sv, pf::Point,
                                                                          pf::Point* target) {
  // No gliding on after a flick: the picture stays where the finger left it.
  if (target) *target = sv.contentOffset();
}

std::shared_ptr<pf::Image> CropView::croppedImage() const {
  if (!imageToCrop()) return nullptr;
  const pf::Size box = scrollView_->frame().size;
  // The canvas is the box's size in points at the screen's scale, and opaque only when the scroll
  // view is.
  pf::Canvas canvas(box, pf::Screen::scale(), scrollView_->isOpaque());
  if (!canvas.ok()) return nullptr;
  const pf::Point offset = scrollView_->contentOffset();
  // Shifting by the content offset puts the part of the content seen in the box at the canvas
  // origin; what falls outside the canvas is cut off.
  canvas.translate(-offset.x, -offset.y);
  // Only the scroll view's subviews are drawn, not the overlay, so the result is not dimmed.
  for (const auto& sub : scrollView_->subviews()) sub->drawHierarchy(canvas);
  return canvas.makeImage();
}
