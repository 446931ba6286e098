/*
 * Builds the album picker's screen: a top bar with a centred title and a cancel button, then a
 * grid of thumbnail buttons, one per regular file in the album folder, oldest first. viewDidLoad
 * fills items_ and buttons_ in the same order, so a button's index is its item's index. A tap
 * calls pickItemAt, which decodes the full upright image and hands it to the delegate, or calls
 * cancel. Button actions hold only a weak pointer, so a dismissed picker is not kept alive by its
 * own buttons.
 */
#include "platform/media/image_picker.h"

#include <algorithm>
#include <filesystem>

#include "platform/gfx/image.h"
#include "platform/media/photo_album.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace pf {

namespace {

// Grid metrics in points: 79-point cells with 1-point gaps, so one column step is 80.
constexpr double kBarHeight = 64;
constexpr double kCell = 79, kGap = 1;

// Listing errors are ignored, so a missing album folder gives an empty grid.
std::vector<std::string> albumFiles() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(PhotoAlbum::folder(), ec))
    if (entry.is_regular_file(ec)) out.push_back(entry.path().string());
  // Oldest first; names break ties so the order is stable.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    std::error_code e1, e2;
    auto ta = std::filesystem::last_write_time(a, e1), tb = std::filesystem::last_write_time(b, e2);
    return ta != tb ? ta < tb : a < b;
  });
  return out;
}

}  // namespace

std::shared_ptr<ImagePickerController> ImagePickerController::create() {
  // A plain new, because the constructor is protected.
  return std::shared_ptr<ImagePickerController>(new ImagePickerController());
}

void ImagePickerController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(Color::white());
  const Rect b = v->bounds();
  auto bar = View::create({0, 0, b.width(), kBarHeight});
  bar->setBackgroundColor(Color::fromWhite(0.97));
  v->addSubview(bar);
  auto title = Label::create();
  title->setFrame({80, 20, b.width() - 160, 44});
  title->setText("照片");
  title->setFont(Font::boldSystem(17));
  title->setTextAlignment(TextAlignment::Center);
  bar->addSubview(title);
  // shared_from_this needs the controller to be owned by a shared_ptr, which create() ensures.
  std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
  cancel_ = Button::create(ButtonType::Custom, {b.width() - 70, 20, 64, 44});
  cancel_->setTitle("取消", ControlState::Normal);
  cancel_->setTitleColor(Color(0xFF007AFFu), ControlState::Normal);
  cancel_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->cancel(); }, ControlEvent::TouchUpInside);
  bar->addSubview(cancel_);

  items_ = albumFiles();
  // For example, a width of 320 gives (320 + 1) / 80 = 4.01, so 4 columns; the max keeps a very
  // narrow view at one column.
  const int perRow = std::max(1, static_cast<int>((b.width() + kGap) / (kCell + kGap)));
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const double x = static_cast<double>(i % perRow) * (kCell + kGap);
    // For example, i = 5 with 4 per row gives x = 80 and y = 64 + 1 + 80 = 145.
    const double y = kBarHeight + kGap + static_cast<double>(i / perRow) * (kCell + kGap);
    auto cell = Button::create(ButtonType::Custom, {x, y, kCell, kCell});
    cell->setBackgroundColor(Color::fromWhite(0.85));
    DecodeOptions small;
    // Decoded at up to 160 pixels, then drawn as 158 by 158 pixels at scale 2, which is the
    // 79-point cell.
    small.maxPixelSize = 160;
    small.applyOrientation = true;
    if (auto thumb = Image::load(items_[i], small))
      cell->setImage(thumb->scaled(158, 158, ContentMode::AspectFill)->withScale(2), ControlState::Normal);
    else
      cell->setTitle("?", ControlState::Normal);
    // The index is captured by value, so each button picks its own item.
    cell->addTarget(weak, [weak, i] { if (auto s = weak.lock()) s->pickItemAt(i); }, ControlEvent::TouchUpInside);
    v->addSubview(cell);
    buttons_.push_back(cell);
  }
}

void ImagePickerController::pickItemAt(std::size_t index) {
  // items_ is still empty when the view never loaded or the album was empty; it is read again
  // here.
  if (items_.empty()) items_ = albumFiles();
  // An index past the end is ignored, and the delegate hears nothing.
  if (index >= items_.size()) return;
  PickedMedia info;
  info.path = items_[index];
  DecodeOptions upright;
  upright.applyOrientation = true;
  info.originalImage = Image::load(info.path, upright);
  // Any file that does not decode as a picture is reported as "movie".
  info.mediaType = info.originalImage ? "image" : "movie";
  if (auto d = delegate()) d->imagePickerController_didFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::cancel() {
  if (auto d = delegate()) d->imagePickerControllerDidCancel(*this);
}

}  // namespace pf
