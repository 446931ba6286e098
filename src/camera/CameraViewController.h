// CameraViewController: the camera screen, opened with a CameraType inside its own navigation
// controller. The new-post road and the return road (type 4) exist so far. Post: the shutter "takes" a still (a JPEG file
// the harness or the demo names, since this platform has no camera), the review shows it, and
// the use button hands it on to the post screen (UploadViewController), which ends in
// MainControl::beginUpload. Return: the picture goes to the first CameraImageReceiver of the
// presenting navigation stack, from the top, and the camera closes. No filters, timer, flash or
// album yet.
//
// Main thread only. Order: initWithNibName_bundle_CameraType -> wrapped in a navigation
// controller -> presented -> shutter -> use -> post screen pushed on the same stack.
#pragma once

#include <memory>
#include <string>

#include "camera/CameraImageReceiver.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view_controller.h"

namespace pf {
class Image;
}

enum CameraType : int {
  CameraTypeAvatar = 0,
  CameraTypePost = 1,
  CameraTypeConfirm = 3,
  CameraTypeReturn = 4,
};

class CameraViewController : public pf::ViewController {
 public:
  static std::shared_ptr<CameraViewController> initWithNibName_bundle_CameraType(const std::string& nib,
                                                                                 const std::string& bundle, int type);
  // The JPEG the shutter takes; "" falls back to $KALIMORA_CAMERA_STILL.
  static void setStillPath(std::string path);
  static std::string stillPath();

  void viewDidLoad() override;

  // Shutter: the still goes under review (nothing when it cannot be read).
  void takePhotos();
  // Retake.
  void cancelStill();
  // Use the picture under review: the post screen follows.
  void didFinishedProcessImage();
  // Close the camera.
  void backAction();

  int cameraType() const { return cameraType_; }
  const std::shared_ptr<pf::Image>& originalImage() const { return originalImage_; }
  bool isImageFromGallery() const { return false; }
  const std::shared_ptr<pf::Button>& shutterButton() const { return btnShutter_; }
  const std::shared_ptr<pf::Button>& useButton() const { return btnUse_; }
  const std::shared_ptr<pf::Button>& closeButton() const { return btnClose_; }
  const std::shared_ptr<pf::ImageView>& displayImageView() const { return displayImageView_; }

 protected:
  explicit CameraViewController(int type) : cameraType_(type) {}

 private:
  std::shared_ptr<pf::Button> toolButton(const pf::Rect& frame, const std::string& title, void (CameraViewController::*action)());
  void showReview(bool review);

  int cameraType_;
  std::shared_ptr<pf::Image> originalImage_;
  std::shared_ptr<pf::ImageView> displayImageView_;
  std::shared_ptr<pf::Button> btnShutter_, btnClose_, btnRetake_, btnUse_;
};
