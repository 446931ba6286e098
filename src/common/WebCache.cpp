#include "common/WebCache.h"

#include <unordered_map>

#include "common/FileOperation.h"
#include "common/KLCommon.h"
#include "common/PictureMemoryCache.h"
#include "net/HTTPConnection.h"
#include "net/PhotoTask.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/notification_center.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"

namespace WebCache {
namespace {

constexpr char kFront[] = "front";
constexpr char kBackground[] = "background";
constexpr char kMosaicType[] = "1";

// What a view remembers between a load and its answer. It is also the callback object of the
// view's picture requests, so cancelling by callback cancels exactly that view's requests.
class ViewState : public RequestCallback {
 public:
  std::weak_ptr<pf::View> view;
  bool isButton = false;
  std::string url;
  bool mosaic = false;
  std::string customType;
  // Bumped by every load, so a background file read that finishes after a later load is dropped.
  unsigned generation = 0;

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo) override {}
};

struct Table {
  std::unordered_map<const pf::View*, std::shared_ptr<ViewState>> states;
  std::size_t sweepAt = 64;
};

Table& table() {
  static Table t;
  return t;
}

// Entries of views that are gone are dropped now and then, so the table stays the size of the
// views alive.
void sweep(Table& t) {
  if (t.states.size() < t.sweepAt) return;
  for (auto it = t.states.begin(); it != t.states.end();) {
    if (it->second->view.expired()) it = t.states.erase(it);
    else ++it;
  }
  t.sweepAt = std::max<std::size_t>(64, t.states.size() * 2);
}

std::shared_ptr<ViewState> find(const pf::View* view) {
  auto& t = table();
  auto it = t.states.find(view);
  if (it == t.states.end()) return nullptr;
  auto locked = it->second->view.lock();
  // A view that is gone, or a new view at the same address, has no state.
  if (locked.get() != view) return nullptr;
  return it->second;
}

std::shared_ptr<ViewState> stateOf(const std::shared_ptr<pf::View>& view, bool isButton) {
  if (auto s = find(view.get())) return s;
  auto& t = table();
  sweep(t);
  auto s = std::make_shared<ViewState>();
  s->view = view;
  s->isButton = isButton;
  t.states[view.get()] = s;
  return s;
}

bool inPictureCache(const std::string& path) {
  std::string folder = pf::AppHome::caches() + "/ImageCache/";
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path.find('/', folder.size()) == std::string::npos;
}

// The decoded pictures of cache files, so a picture shown again (a banner page rebuilt at every
// turn, a cell scrolled back) is not decoded again. An entry is keyed by the file's path and
// stamp: a file rewritten or deleted since is read anew, as without this, and the stale entry
// ages out. One huge picture would push out everything else for a single view, so it is not kept.
constexpr std::size_t kDecodedBytes = 32u << 20;

// Never destroyed: the memory-warning observer stays registered for the life of the process.
PictureMemoryCache& decodedPictures() {
  static PictureMemoryCache* cache = [] {
    auto* made = new PictureMemoryCache(kDecodedBytes);
    pf::NotificationCenter::shared().addObserver(pf::kApplicationDidReceiveMemoryWarningNotification,
                                                 [made](const pf::Notification&) { made->clear(); });
    return made;
  }();
  return *cache;
}

std::string decodedKey(const std::string& path, const pf::files::Stamp& stamp) {
  return path + '\n' + std::to_string(stamp.device) + ':' + std::to_string(stamp.inode) + ':' +
         std::to_string(stamp.size) + ':' + std::to_string(stamp.modifiedNs);
}

void keepDecoded(const std::string& path, const pf::files::Stamp& stamp, const ImagePtr& image) {
  if (image && image->byteCount() <= kDecodedBytes / 4) decodedPictures().put(decodedKey(path, stamp), image);
}

// Remembers a picture just written to `path`, as read from that file.
void rememberPicture(const std::string& path, const ImagePtr& image) {
  if (path.empty() || !image) return;
  if (auto stamp = pf::files::stamp(path)) keepDecoded(path, *stamp, image);
}

// A cached picture that does not decode (damaged, or beyond the picture budget) is deleted, so
// the next load fetches it again rather than failing on the same file for ever.
ImagePtr readPicture(const std::string& path) {
  if (path.empty()) return nullptr;
  const auto before = pf::files::stamp(path);
  if (!before) return nullptr;
  if (auto hit = decodedPictures().get(decodedKey(path, *before))) return hit;
  ImagePtr image = pf::Image::load(path);
  if (!image && inPictureCache(path) && pf::files::exists(path)) {
    pf::log::warn("picture cache: dropping " + path + ", which does not decode");
    pf::files::remove(path);
  }
  // Kept only when the file did not change while it was read.
  if (image && pf::files::stamp(path) == before) keepDecoded(path, *before, image);
  return image;
}

void forgetFile(const std::string& path) {
  if (auto stamp = pf::files::stamp(path)) decodedPictures().put(decodedKey(path, *stamp), nullptr);
  pf::files::remove(path);
}

ImagePtr mosaicOf(const ImagePtr& image) {
  if (!image) return nullptr;
  // The mosaic makes a new picture; the source is only read.
  auto out = KLCommon::mosaicWithImage_level(std::const_pointer_cast<pf::Image>(image), kMosaicLevel);
  return out ? ImagePtr(out) : image;
}

void removeOverlayLabel(const ButtonPtr& button) {
  for (const auto& sub : button->subviews()) {
    if (sub->tag() == kPictureOverlayTag) {
      sub->removeFromSuperview();
      return;
    }
  }
}

void fade(const std::shared_ptr<pf::View>& view) {
  auto v = view;
  pf::View::animate(kFadeDuration, [v] { v->setAlpha(kFadeLowAlpha); });
  pf::View::animate(kFadeDuration, [v] { v->setAlpha(1.0); });
}

// Starts a load: cancels the view's pending picture requests and takes over the wanted URL.
std::shared_ptr<ViewState> beginLoad(const std::shared_ptr<pf::View>& view, bool isButton, std::string_view url) {
  auto s = stateOf(view, isButton);
  HTTPConnection::sharedInstance()->cancleImageRequest(s);
  s->url = std::string(url);
  ++s->generation;
  return s;
}

void sendRequest(const std::shared_ptr<ViewState>& s, std::string_view url, std::string_view filePath,
                 std::string_view place, std::string_view rankType) {
  RequestInfo info = pf::Value::dict();
  info.set(kRequestInfoUrl, std::string(url));
  info.set("filePath", std::string(filePath));
  if (!place.empty()) info.set("place", std::string(place));
  if (!rankType.empty()) info.set("rankType", std::string(rankType));
  HTTPConnection::sharedInstance()->requestPhoto_withInfo(s, std::move(info));
}

ImagePtr pictureOf(const RequestInfo& info) {
  auto photo = std::dynamic_pointer_cast<PhotoImage>(info.get(kRequestInfoData).object());
  return photo ? photo->image : nullptr;
}

enum class ButtonPart { Front, Background };

void loadButtonByURL(const ButtonPtr& button, std::string_view url, const ImagePtr& placeholder, ButtonPart part,
                     bool mosaicVariant, bool shouldMosaic) {
  if (!button || url.empty()) return;
  auto s = beginLoad(button, true, url);
  std::string path = cacheFilePath(url);
  if (auto hit = readPicture(path)) {
    if (part == ButtonPart::Background) {
      button->setBackgroundImage(hit, pf::ControlState::Normal);
      return;
    }
    if (mosaicVariant && shouldMosaic) hit = mosaicOf(hit);
    button->setImage(hit, pf::ControlState::Normal);
    if (s->customType == kMosaicType) removeOverlayLabel(button);
    return;
  }
  if (part == ButtonPart::Background) {
    button->setBackgroundImage(placeholder, pf::ControlState::Normal);
  } else {
    button->setImage(placeholder, pf::ControlState::Normal);
    if (mosaicVariant) s->mosaic = shouldMosaic;
  }
  sendRequest(s, url, path, part == ButtonPart::Background ? kBackground : kFront, "");
}

void loadButtonWithFile(const ButtonPtr& button, std::string_view url, const ImagePtr& placeholder,
                        std::string_view filePath, bool thread, std::string_view type) {
  if (!button || url.empty() || filePath.empty()) return;
  auto s = beginLoad(button, true, url);
  if (!thread) {
    request_acesce_local_filePath_type(button, url, placeholder, readPicture(std::string(filePath)), filePath, type);
    return;
  }
  std::weak_ptr<pf::Button> weakButton = button;
  unsigned generation = s->generation;
  std::string u(url), path(filePath), t(type);
  pf::dispatchGlobal([weakButton, generation, u, placeholder, path, t] {
    ImagePtr local = readPicture(path);
    pf::onMain([weakButton, generation, u, placeholder, local, path, t] {
      auto b = weakButton.lock();
      if (!b) return;
      auto state = find(b.get());
      // A later load took the view over while the file was read.
      if (!state || state->generation != generation) return;
      request_acesce_local_filePath_type(b, u, placeholder, local, path, t);
    });
  });
}

void ViewState::requestSucces(RequestInfo info) {
  // The photo task stored the downloaded bytes as they came (a crop is re-encoded, so it is
  // not the same picture as the file's), so the next view of this file needs no decoding.
  if (!info.has("rankType")) rememberPicture(info.get("filePath").asText(), pictureOf(info));
  auto v = view.lock();
  if (!v) return;
  if (isButton) WebCache::requestSucces(std::static_pointer_cast<pf::Button>(v), std::move(info));
  else WebCache::requestSucces(std::static_pointer_cast<pf::ImageView>(v), std::move(info));
}

}  // namespace

std::string cacheKey(std::string_view url) {
  return FileOperation::MD5(KLCommon::removeDynamicParameterWithUrl(url));
}

std::string cacheFilePath(std::string_view url) {
  return FileOperation::getImagePath_folderType(cacheKey(url), FolderTypeImageCache);
}

void removeCachedPicture(std::string_view url) {
  if (url.empty()) return;
  forgetFile(cacheFilePath(url));
}

void setImageWithURL_placeholderImage_isCustomCacheKey(const ButtonPtr& button, std::string_view url,
                                                       ImagePtr placeholder, bool) {
  loadButtonByURL(button, url, placeholder, ButtonPart::Front, false, false);
}

void setImageWithURL_placeholderImage_isCustomCacheKey_shouldMosaic(const ButtonPtr& button, std::string_view url,
                                                                    ImagePtr placeholder, bool, bool shouldMosaic) {
  loadButtonByURL(button, url, placeholder, ButtonPart::Front, true, shouldMosaic);
}

void setBackgroundImageWithURL_placeholderImage_isCustomCacheKey(const ButtonPtr& button, std::string_view url,
                                                                 ImagePtr placeholder, bool) {
  loadButtonByURL(button, url, placeholder, ButtonPart::Background, false, false);
}

void setImage_acesce_filePath_thread(const ButtonPtr& button, std::string_view url, ImagePtr placeholder,
                                     std::string_view filePath, bool thread) {
  loadButtonWithFile(button, url, placeholder, filePath, thread, kFront);
}

void setBackgroundImage_acesce_filePath_thread(const ButtonPtr& button, std::string_view url, ImagePtr placeholder,
                                               std::string_view filePath, bool thread) {
  loadButtonWithFile(button, url, placeholder, filePath, thread, kBackground);
}

void request_acesce_local_filePath_type(const ButtonPtr& button, std::string_view url, ImagePtr placeholder,
                                        ImagePtr local, std::string_view filePath, std::string_view type) {
  if (!button) return;
  bool background = type == kBackground;
  auto s = stateOf(button, true);
  // Whatever the file gave, this is now the picture the button waits for.
  s->url = std::string(url);
  if (local) {
    if (background) button->setBackgroundImage(local, pf::ControlState::Normal);
    else button->setImage(local, pf::ControlState::Normal);
    return;
  }
  if (background) button->setBackgroundImage(placeholder, pf::ControlState::Normal);
  else button->setImage(placeholder, pf::ControlState::Normal);
  sendRequest(s, url, filePath, type, "");
}

void backgroundImage_acesce_filePath_place(const ButtonPtr& button, std::string_view url, ImagePtr placeholder,
                                           std::string_view filePath, std::string_view place) {
  if (!button || url.empty() || filePath.empty()) return;
  auto s = beginLoad(button, true, url);
  if (auto local = readPicture(std::string(filePath))) {
    button->setBackgroundImage(local, pf::ControlState::Normal);
    return;
  }
  button->setBackgroundImage(placeholder, pf::ControlState::Normal);
  sendRequest(s, url, filePath, kBackground, place);
}

void setImage_forState_animation(const ButtonPtr& button, ImagePtr image, unsigned state, bool animation) {
  if (!button) return;
  if (animation) fade(button);
  button->setImage(std::move(image), state);
}

void setBackgroundImage_forState_animation(const ButtonPtr& button, ImagePtr image, unsigned state, bool animation) {
  if (!button) return;
  if (animation) fade(button);
  button->setBackgroundImage(std::move(image), state);
}

std::string customBtnType(const ButtonPtr& button) {
  if (!button) return "";
  auto s = find(button.get());
  return s ? s->customType : "";
}

void setCustomBtnType(const ButtonPtr& button, std::string type) {
  if (!button) return;
  stateOf(button, true)->customType = std::move(type);
}

void requestSucces(const ButtonPtr& button, RequestInfo info) {
  if (!button) return;
  auto s = find(button.get());
  if (!s || info.get(kRequestInfoUrl).asText() != s->url) return;
  auto picture = pictureOf(info);
  if (!picture) return;
  std::string place = info.get("place").asText();
  if (place == kFront) {
    bool mosaicType = s->customType == kMosaicType;
    if (mosaicType && s->mosaic) picture = mosaicOf(picture);
    setImage_forState_animation(button, picture, pf::ControlState::Normal, true);
    if (mosaicType) removeOverlayLabel(button);
  } else if (place == kBackground) {
    setBackgroundImage_forState_animation(button, picture, pf::ControlState::Normal, true);
  }
}

void requestWrong(const ButtonPtr&, RequestInfo) {}

void setImageWithURL_placeholderImage_isCustomCacheKey(const ImageViewPtr& imageView, std::string_view url,
                                                       ImagePtr placeholder, bool) {
  if (!imageView || url.empty()) return;
  auto s = beginLoad(imageView, false, url);
  std::string path = cacheFilePath(url);
  if (auto hit = readPicture(path)) {
    imageView->setImage(hit);
    return;
  }
  imageView->setImage(placeholder);
  sendRequest(s, url, path, "", "");
}

void setImage_animation(const ImageViewPtr& imageView, ImagePtr image, bool animation) {
  if (!imageView) return;
  if (animation) fade(imageView);
  imageView->setImage(std::move(image));
}

void requestSucces(const ImageViewPtr& imageView, RequestInfo info) {
  if (!imageView) return;
  auto s = find(imageView.get());
  if (!s || info.get(kRequestInfoUrl).asText() != s->url) return;
  auto picture = pictureOf(info);
  if (picture) setImage_animation(imageView, picture, true);
}

void requestWrong(const ImageViewPtr&, RequestInfo) {}

std::string wantedURL(const pf::View* view) {
  auto s = find(view);
  return s ? s->url : "";
}

std::shared_ptr<RequestCallback> callbackOf(const std::shared_ptr<pf::View>& view) {
  if (!view) return nullptr;
  return stateOf(view, std::dynamic_pointer_cast<pf::Button>(view) != nullptr);
}

}  // namespace WebCache
