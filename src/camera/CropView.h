// CropView: a picture under a crop box of cropSize(), centred horizontally 44 points from the
// top, that the user moves and zooms (from just covering the box to four times that) with
// touches anywhere on the view; croppedImage() is what lies under the box. Around the box the
// picture shows dimmed, and a thin white line marks the box. Main thread only.
#pragma once

#include <memory>

#include "camera/ScrollView.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace pf {
class Image;
}

class CropView : public pf::View, public pf::ScrollViewDelegate {
 public:
  static constexpr double kBoxTop = 44;
  static constexpr double kMaximumZoom = 4.0;
  // How much of the picture outside the box shows through its dimming.
  static constexpr double kOutsideDim = 0.55;

  static std::shared_ptr<CropView> initWithFrame(pf::Rect frame);

  void setImageToCrop(std::shared_ptr<const pf::Image> image);
  std::shared_ptr<const pf::Image> imageToCrop() const;
  void setCropSize(pf::Size size);
  pf::Size cropSize() const { return cropSize_; }
  // The box's part of the zoomed picture, box-sized in points at the screen's scale; none
  // without a picture.
  std::shared_ptr<pf::Image> croppedImage() const;
  // The crop box in the view's coordinates.
  pf::Rect cropBox() const;

  void layoutSubviews() override;
  std::shared_ptr<pf::View> hitTest(pf::Point point) override;
  std::shared_ptr<pf::View> viewForZoomingInScrollView(pf::ScrollView& sv) override;
  void scrollViewWillEndDragging_withVelocity_targetContentOffset(pf::ScrollView& sv, pf::Point velocity,
                                                                  pf::Point* target) override;

  const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<pf::ImageView>& imageView() const { return imageView_; }
  // The dimming and the box's line, over the picture; it takes no touches.
  const std::shared_ptr<pf::View>& boxOverlay() const { return overlay_; }

 protected:
  explicit CropView(const pf::Rect& frame) : pf::View(frame) {}

 private:
  void setUp();
  std::shared_ptr<ScrollView> scrollView_;
  std::shared_ptr<pf::ImageView> imageView_;
  std::shared_ptr<pf::View> overlay_;
  pf::Size cropSize_;
};
