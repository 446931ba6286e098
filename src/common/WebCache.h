// WebCache: picture loading by URL for buttons and image views, through the picture cache on
// disk (Caches/ImageCache) and the dispatcher's photo task. Pictures read from (or just written
// to) a cache file stay decoded in memory while that file is unchanged, within a budget, so a
// view that shows a picture again costs neither a request nor a decode.
//
// Main thread only, except the file read of the `thread` variants, which runs on a background
// queue and comes back to the main thread before it touches the view. A view shows a cached
// picture at once; otherwise it shows the placeholder and asks the dispatcher for the picture,
// which the photo task also writes to the cache file. Each view remembers the URL it waits for
// (one value a view, shared by a button's picture and background picture); every load, cache hit
// or not, replaces it and cancels the view's pending picture requests, so a late answer or a late
// background read for an earlier URL never covers the picture a reused view shows now.
//
// A URL given as "" stands for no URL: the view is left as it is.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "net/RequestCallback.h"
#include "net/RequestInfo.h"

namespace pf {
class Button;
class Image;
class ImageView;
class View;
}  // namespace pf

namespace WebCache {

using ImagePtr = std::shared_ptr<const pf::Image>;
using ButtonPtr = std::shared_ptr<pf::Button>;
using ImageViewPtr = std::shared_ptr<pf::ImageView>;

// The cache key of a picture URL: the lower-case hex MD5 of the URL without its changing
// signature part (KLCommon::removeDynamicParameterWithUrl).
std::string cacheKey(std::string_view url);
// Caches/ImageCache/<cache key>.
std::string cacheFilePath(std::string_view url);
// Deletes the URL's cache file and forgets its decoded copy in memory (views showing it keep it).
void removeCachedPicture(std::string_view url);

// The mosaic level used for pictures that are to be shown blurred.
inline constexpr int kMosaicLevel = 35;
// The tag of the text label that a picture message lays over its picture until it shows.
inline constexpr int kPictureOverlayTag = 9527;
// Fading in: down to kFadeLowAlpha, then up to 1, each over kFadeDuration.
inline constexpr double kFadeDuration = 0.5;
inline constexpr double kFadeLowAlpha = 0.1;

// ---- Buttons.

// The URL's picture as the button's picture for the normal state. `isCustomCacheKey` has no
// effect. With `shouldMosaic` on a button of type "1", the picture shows as a mosaic.
void setImageWithURL_placeholderImage_isCustomCacheKey(const ButtonPtr& button, std::string_view url,
                                                       ImagePtr placeholder, bool isCustomCacheKey);
void setImageWithURL_placeholderImage_isCustomCacheKey_shouldMosaic(const ButtonPtr& button, std::string_view url,
                                                                    ImagePtr placeholder, bool isCustomCacheKey,
                                                                    bool shouldMosaic);
void setBackgroundImageWithURL_placeholderImage_isCustomCacheKey(const ButtonPtr& button, std::string_view url,
                                                                 ImagePtr placeholder, bool isCustomCacheKey);

// The caller names the cache file. With `thread` the file is read off the main thread.
void setImage_acesce_filePath_thread(const ButtonPtr& button, std::string_view url, ImagePtr placeholder,
                                     std::string_view filePath, bool thread);
void setBackgroundImage_acesce_filePath_thread(const ButtonPtr& button, std::string_view url, ImagePtr placeholder,
                                               std::string_view filePath, bool thread);
// The common second half of the two above: `local` is what the file gave (null for nothing);
// `type` is "front" or "background".
void request_acesce_local_filePath_type(const ButtonPtr& button, std::string_view url, ImagePtr placeholder,
                                        ImagePtr local, std::string_view filePath, std::string_view type);
// The background picture from the caller's file, downloaded with the photo task's crop kind
// (`rankType`; "" for none).
void backgroundImage_acesce_filePath_place(const ButtonPtr& button, std::string_view url, ImagePtr placeholder,
                                           std::string_view filePath, std::string_view place);

// Sets a picture for a state, fading it in when asked.
void setImage_forState_animation(const ButtonPtr& button, ImagePtr image, unsigned state, bool animation);
void setBackgroundImage_forState_animation(const ButtonPtr& button, ImagePtr image, unsigned state, bool animation);

// "1": a private conversation's picture message (mosaic allowed; its tag-9527 label goes once the
// picture shows); "2": a live-room picture message; anything else: plain. "" until set.
std::string customBtnType(const ButtonPtr& button);
void setCustomBtnType(const ButtonPtr& button, std::string type);

// The answers of the button's picture requests.
void requestSucces(const ButtonPtr& button, RequestInfo info);
void requestWrong(const ButtonPtr& button, RequestInfo info);

// ---- Image views.

void setImageWithURL_placeholderImage_isCustomCacheKey(const ImageViewPtr& imageView, std::string_view url,
                                                       ImagePtr placeholder, bool isCustomCacheKey);
void setImage_animation(const ImageViewPtr& imageView, ImagePtr image, bool animation);
void requestSucces(const ImageViewPtr& imageView, RequestInfo info);
void requestWrong(const ImageViewPtr& imageView, RequestInfo info);

// ---- What a view remembers (for tests and the screens that read it).

// The URL the view waits for; "" when it never loaded one.
std::string wantedURL(const pf::View* view);
// The callback object under which the view's picture requests travel (made on first use).
std::shared_ptr<RequestCallback> callbackOf(const std::shared_ptr<pf::View>& view);

}  // namespace WebCache
