// The album picker as a user meets it: the album's items, a pick, a pick that is no picture,
// cancel.
#include "platform/media/image_picker.h"

#include <gtest/gtest.h>

#include "platform/core/files.h"
#include "platform/gfx/image.h"
#include "platform/media/photo_album.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_test_fixture.h"

namespace pf {
namespace {

// Dismisses on each answer, since the picker never closes itself.
struct Listener : ImagePickerDelegate {
  void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController& picker, const PickedMedia& info) override {
    picks.push_back(info);
    picker.dismissViewControllerAnimated(false);
  }
  void imagePickerControllerDidCancel(ImagePickerController& picker) override {
    ++cancels;
    picker.dismissViewControllerAnimated(false);
  }
  std::vector<PickedMedia> picks;
  int cancels = 0;
};

class ImagePickerTest : public testing::UiTest {
 protected:
  ImagePickerTest() {
    makeWindow();
    root = ViewController::create();
    window->setRootViewController(root);
    // Clears the shared album's failure text and its record of saved files before each test.
    PhotoAlbum::shared().reset();
  }
  std::shared_ptr<ImagePickerController> present() {
    auto picker = ImagePickerController::create();
    picker->setDelegate(listener);
    EXPECT_TRUE(root->presentViewController(picker, false));
    // Lets the UI loop run once the picker is presented, before its buttons are used.
    run(1);
    return picker;
  }
  std::shared_ptr<ViewController> root;
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(ImagePickerTest, APickACancelAndAPickThatIsNoPicture) {
  bool saved = false;
  PhotoAlbum::shared().writeImage(Image::create(30, 20, 1.0, Color(0xFF3366CCu)), [&](const std::string& e) { saved = e.empty(); });
  // The album answers on a later run-loop turn, so the loop must run before saved is checked.
  run(0.1);
  ASSERT_TRUE(saved);
  // Written after the picture, so it sorts second; its name also breaks a tie if both files share
  // a write time.
  ASSERT_TRUE(files::writeAtomic(files::join(PhotoAlbum::folder(), "zz_clip.mov"), "not a picture").ok());

  auto picker = present();
  ASSERT_EQ(picker->items().size(), 2u);
  ASSERT_EQ(picker->itemButtons().size(), 2u);
  // The picture's cell shows a thumbnail, while the clip's cell falls back to a "?" title.
  EXPECT_TRUE(picker->itemButtons()[0]->imageForState(ControlState::Normal)) << "a thumbnail of the picture";
  ASSERT_TRUE(window->tapView(picker->itemButtons()[0]));
  ASSERT_EQ(listener->picks.size(), 1u);
  const PickedMedia& pick = listener->picks[0];
  EXPECT_EQ(pick.mediaType, "image");
  ASSERT_TRUE(pick.originalImage);
  // The original keeps the saved picture's full 30 by 20 size, not the thumbnail's.
  EXPECT_EQ(pick.originalImage->size(), (Size{30, 20}));
  EXPECT_FALSE(root->presentedViewController()) << "the delegate closed it";

  picker = present();
  ASSERT_TRUE(window->tapView(picker->itemButtons()[1]));
  ASSERT_EQ(listener->picks.size(), 2u);
  // Bytes that do not decode give no image and the "movie" type.
  EXPECT_FALSE(listener->picks[1].originalImage);
  EXPECT_EQ(listener->picks[1].mediaType, "movie");

  picker = present();
  ASSERT_TRUE(window->tapView(picker->cancelButton()));
  EXPECT_EQ(listener->cancels, 1);
  // A cancel reaches only the cancel callback and adds no pick.
  EXPECT_EQ(listener->picks.size(), 2u);
  EXPECT_FALSE(root->presentedViewController());
}

}  // namespace
}  // namespace pf
