// Any bytes: decoding never crashes, whatever decodes has the size it claims, and a decoded
// picture survives the transforms and re-encodes to bytes that decode again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pf::DecodeOptions small;
  small.maxPixelSize = 64;
  small.applyOrientation = true;
  for (const pf::DecodeOptions& o : {pf::DecodeOptions{}, small}) {
    auto img = pf::Image::decode(bytes, o);
    if (!img) continue;
    if (img->byteCount() != static_cast<std::size_t>(img->pixelWidth()) * img->pixelHeight() * 4) std::abort();
    if (o.maxPixelSize && (img->pixelWidth() > 64 || img->pixelHeight() > 64)) std::abort();
    // Keep the work per input small: transforms only on small pictures, small both ways (a turn
    // of a 12 x 11,016 picture paints a canvas of 34 million pixels).
    if (img->pixelWidth() > 512 || img->pixelHeight() > 512) continue;
    auto up = img->upright();
    if (!up) std::abort();
    (void)up->scaled(17, 9, pf::ContentMode::AspectFill);
    (void)up->cropped(pf::Rect(1, 1, 5, 5));
    (void)up->rotated(0.3);
    if (!pf::Image::decode(up->encodePNG())) std::abort();
    if (!pf::Image::decode(up->encodeJPEG(0.5))) std::abort();
  }
  return 0;
}
