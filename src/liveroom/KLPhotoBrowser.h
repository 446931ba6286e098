// KLPhotoBrowser: one picture of a live-room message on a screen of its own, in a framed card
// sized from the picture's stored size, loaded at that size from the picture service. The
// navigation bar's back button closes it. Main thread only: made with init(), given its picture,
// then pushed.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"

class ImageDetailEntity;
namespace pf {
class Button;
class ScrollView;
}  // namespace pf

class KLPhotoBrowser : public pf::ViewController {
 public:
  static constexpr double kCardWidth = 300;

  static std::shared_ptr<KLPhotoBrowser> init();

  const std::shared_ptr<ImageDetailEntity>& entityImageDetail() const { return entity_; }
  void setEntityImageDetail(std::shared_ptr<ImageDetailEntity> entity) { entity_ = std::move(entity); }

  // The displayed height of a picture of that stored size: small pictures get 200 points added,
  // tall ones are scaled to 300 points wide. A width of 0 or less counts as 300.
  static double displayHeight(double width, double height);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  double imageHeightDisplay() const { return imageHeightDisplay_; }
  const std::shared_ptr<pf::Button>& btnPicture() const { return btnPicture_; }
  const std::shared_ptr<pf::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }

 protected:
  KLPhotoBrowser() = default;

 private:
  void heightConversion();
  void initBtnPicture();
  void requestBigPicture();

  std::shared_ptr<ImageDetailEntity> entity_;
  double imageHeightDisplay_ = 0;
  std::shared_ptr<pf::ScrollView> scrollView_;
  std::shared_ptr<pf::Button> btnPicture_;
  std::shared_ptr<pf::Button> backButton_;
};
