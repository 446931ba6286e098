// CameraViewController: the camera screen, opened with a CameraType inside its own navigation
// controller presented modally. Shooting mode: the preview, the flash, timer and camera
// switches, the shutter and the album. Reviewing mode: the picture with an eleven-filter strip
// and the skin-smoothing switch; the use button hands the picture on by type (square crop, post
// screen, confirm screen, or straight back to the opener through uploadImage). It drives the
// capture manager's session (shown behind a shutter iris that opens when the camera starts), the
// self-timer's countdown and the album picker.
//
// Main thread only. Filters, thumbnails and smoothing run on the global queue; each result is
// tagged with the picture's generation and the tap that asked for it, and only the newest is
// shown. Order: initWithNibName_bundle_CameraType -> wrapped in a navigation controller ->
// presented -> first appearance builds the session -> shutter or album -> review -> use.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/view_controller.h"

namespace pf {
class CapturePreviewView;
class Image;
class ImagePickerController;
class Label;
struct CaptureError;
struct PickedMedia;
}  // namespace pf
class CamCaptureManager;
class ISIrisView;

enum CameraType : int {
  CameraTypeAvatar = 0,
  CameraTypePost = 1,
  CameraTypeConfirm = 3,
  CameraTypeReturn = 4,
};

// One thumbnail of the filter strip.
class FilterTableViewCell : public pf::TableViewCell {
 public:
  static std::shared_ptr<FilterTableViewCell> create(const std::string& reuseIdentifier);
  std::shared_ptr<pf::ImageView> filterImageView;
  std::shared_ptr<pf::Label> filterTextLabel;
  std::shared_ptr<pf::View> baseView;

 protected:
  explicit FilterTableViewCell(const std::string& reuseIdentifier);
};

class CameraViewController : public pf::ViewController,
                             public pf::TableViewDataSource,
                             public pf::TableViewDelegate,
                             public pf::GestureRecognizerDelegate,
                             public pf::AlertViewDelegate {
 public:
  static std::shared_ptr<CameraViewController> initWithNibName_bundle_CameraType(const std::string& nib,
                                                                                 const std::string& bundle, int type);
  // This machine has no camera: what both cameras see is the picture in this file (the capture
  // harness's scene), "" going back to the default scene ($KALIMORA_CAMERA_STILL, else a test
  // card). For tests and the demo.
  static void setStillPath(std::string path);
  // The file set, else $KALIMORA_CAMERA_STILL; "" when neither names one.
  static std::string stillPath();
  // Tests: called on the worker as each thumbnail of the filter strip is ready, before it is
  // handed to the screen (it may block there), so a test can make an earlier picture's
  // thumbnails land after a later one's. Null for none.
  static void setThumbnailHook(std::function<void()> hook);
  // The strip's rows: labels and filter numbers (-1: the picture as taken).
  static const std::vector<std::string>& filterNames();
  static const std::vector<int>& filterKeys();

  ~CameraViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // Buttons.
  void toggleFlash();
  void toggleCamera();
  void toggleTimer();
  void takePhotos();  // the shutter
  void backAction();
  void photoAlbumButtonPressed();
  void cancelStill();  // retake
  void didFinishedProcessImage();  // use the picture
  void skinBtnAction();
  // Gestures.
  void toggleFiltersButtonPressed();

  // Focus.
  void tapToContinouslyAutoFocus();
  // A point of the preview view as a point of interest of the camera, (0, 0) to (1, 1).
  pf::Point convertToPointOfInterestFromViewCoordinates(pf::Point viewCoordinates) const;
  static std::string stringForFocusMode(int focusMode);

  // Shooting to reviewing with originalImage.
  void generateFilters();
  // A new session from the capture manager, shown by a new preview.
  void setupSession();
  void startRunningSessionNeedOpen(bool open);
  void stopRunningSessionNeedClose(bool close);
  void didBecomeActive();
  void willResignActive();

  // What the capture manager, the countdown and the album picker report.
  void captureManager_didFailWithError(const pf::CaptureError& error);
  void captureManagerStillImageCaptured();
  void circleCounterFinished();
  void imagePickerController_didFinishPickingMediaWithInfo(pf::ImagePickerController& picker, const pf::PickedMedia& info);
  void imagePickerControllerDidCancel(pf::ImagePickerController& picker);
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;

  // Strip.
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  bool gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer& recognizer, const pf::Touch& touch) override;

  int cameraType() const { return cameraType_; }
  bool isFlash() const { return isFlash_; }
  bool isTiming() const { return isTiming_; }
  bool isSkined() const { return isSkined_; }
  bool isFiltersTableViewVisible() const { return isFiltersTableViewVisible_; }
  bool isImageFromGallery() const { return isImageFromGallery_; }
  bool isPresentImagePicker() const { return isPresentImagePicker_; }
  bool isReviewing() const { return displayView_ && !displayView_->isHidden(); }
  int selectedFilterID() const { return selectedFilterID_; }
  const std::shared_ptr<pf::Image>& originalImage() const { return originalImage_; }
  const std::shared_ptr<pf::Image>& skinedImage() const { return skinedImage_; }
  const std::shared_ptr<pf::Image>& filterImage() const { return filterImage_; }
  const std::map<int, std::shared_ptr<pf::Image>>& filterCellsDict() const { return filterCellsDict_; }
  unsigned soundID() const { return soundID_; }
  // How many times the smoothing of a picture was computed (once per picture).
  int skinComputations() const { return skinCount_->load(); }

  const std::shared_ptr<CamCaptureManager>& captureManager() const { return captureManager_; }
  // The live preview on the manager's session (null before the first appearance).
  const std::shared_ptr<pf::CapturePreviewView>& captureVideoPreviewLayer() const { return captureVideoPreviewLayer_; }
  const std::shared_ptr<ISIrisView>& shelterView() const { return shelterView_; }
  const std::shared_ptr<pf::View>& videoPreviewView() const { return videoPreviewView_; }
  const std::shared_ptr<pf::View>& displayView() const { return displayView_; }
  const std::shared_ptr<pf::ImageView>& displayImageView() const { return displayImageView_; }
  const std::shared_ptr<pf::View>& takePicToolbar() const { return takePicToolbar_; }
  const std::shared_ptr<pf::View>& confirmToolbar() const { return confirmToolbar_; }
  const std::shared_ptr<pf::View>& topToolbar() const { return topToolbar_; }
  const std::shared_ptr<pf::View>& filterDockView() const { return filterDockView_; }
  const std::shared_ptr<pf::TableView>& filterTableView() const { return filterTableView_; }
  const std::shared_ptr<pf::ImageView>& filterSelectedView() const { return filterSelectedView_; }
  const std::shared_ptr<pf::ImageView>& focusBox() const { return focusBox_; }
  const std::shared_ptr<pf::ImageView>& fantasticAnimationView() const { return fantasticAnimationView_; }
  const std::shared_ptr<pf::Button>& flashBtn() const { return flashBtn_; }
  const std::shared_ptr<pf::Button>& timerBtn() const { return timerBtn_; }
  const std::shared_ptr<pf::Button>& cameraBtn() const { return cameraBtn_; }
  const std::shared_ptr<pf::Button>& betterSkinBtn() const { return betterSkinBtn_; }
  const std::shared_ptr<pf::Button>& shutterButton() const { return shutterBtn_; }
  const std::shared_ptr<pf::Button>& albumButton() const { return albumBtn_; }
  const std::shared_ptr<pf::Button>& closeButton() const { return closeBtn_; }
  const std::shared_ptr<pf::Button>& retakeButton() const { return retakeBtn_; }
  const std::shared_ptr<pf::Button>& useButton() const { return useBtn_; }

 protected:
  explicit CameraViewController(int type);

 private:
  std::shared_ptr<CameraViewController> selfCamera();
  std::shared_ptr<pf::Button> toolButton(const std::shared_ptr<pf::View>& bar, const pf::Rect& frame,
                                         const std::string& picture, const std::string& title,
                                         void (CameraViewController::*action)());
  void captureStillImage();
  void showForbiddenCameraAlert();
  void focusModeChanged(std::optional<int> mode);
  void updateFlashButtonForCamera();
  void tapToAutoFocus(pf::GestureRecognizer& tap);
  void focusAnimation();
  void initFantasticAnimationView();
  void showResult(unsigned generation, unsigned tap, std::shared_ptr<pf::Image> result);
  void enterReview();
  void showTimerPicture();
  void showFlashPicture();

  int cameraType_;
  bool isFlash_ = false, isTiming_ = false, isSkined_ = false;
  bool isFirstInit_ = true, isPresentImagePicker_ = false, isImageFromGallery_ = false;
  bool isFiltersTableViewVisible_ = true;
  int selectedFilterID_ = -1;
  std::shared_ptr<pf::Image> originalImage_, skinedImage_, filterImage_;
  std::map<int, std::shared_ptr<pf::Image>> filterCellsDict_;
  // Bumped for every new picture and retake: thumbnails and results of an older one are dropped.
  unsigned generation_ = 0;
  // Bumped for every filter tap and smoothing toggle: only the newest result is shown.
  unsigned displayTap_ = 0;
  // The one smoothing computation of the current picture, shared by quick toggles.
  struct SkinJob;
  std::shared_ptr<SkinJob> skinJob_;
  std::shared_ptr<std::atomic<int>> skinCount_ = std::make_shared<std::atomic<int>>(0);
  // What the use button hands on: the picture as shown, filtered and smoothed.
  std::shared_ptr<pf::Image> shownImage_;
  unsigned soundID_ = 0;

  // The manager's, the countdown's and the picker's listener, held here (they hold it weakly).
  struct Callbacks;
  std::shared_ptr<Callbacks> callbacks_;
  std::shared_ptr<CamCaptureManager> captureManager_;
  std::shared_ptr<pf::CapturePreviewView> captureVideoPreviewLayer_;
  std::shared_ptr<ISIrisView> shelterView_;
  std::shared_ptr<pf::AlertView> forbiddenAlert_;

  std::shared_ptr<pf::View> topToolbar_, videoPreviewView_, displayView_, takePicToolbar_, confirmToolbar_;
  std::shared_ptr<pf::View> filterDockView_;
  std::shared_ptr<pf::ImageView> displayImageView_, filterSelectedView_, focusBox_, fantasticAnimationView_;
  std::shared_ptr<pf::TableView> filterTableView_;
  std::shared_ptr<pf::Button> flashBtn_, timerBtn_, cameraBtn_, betterSkinBtn_, shutterBtn_, albumBtn_, closeBtn_,
      retakeBtn_, useBtn_;
};
