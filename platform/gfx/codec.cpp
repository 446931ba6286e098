// JPEG (libjpeg-turbo) and PNG (libpng) decoding and encoding, and the EXIF orientation tag.
#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <zlib.h>

#include "platform/gfx/gfx_internal.h"

namespace pf::gfx {
namespace {

using Decoded = Result<std::shared_ptr<Image>>;

// Checked against the header's claim, before anything is allocated for the pixels.
std::optional<Error> sizeRefused(std::uint64_t w, std::uint64_t h, const DecodeOptions& o) {
  if (w == 0 || h == 0) return Error{kDamagedPicture, "picture without pixels"};
  std::uint64_t budget = static_cast<std::uint64_t>(std::clamp<std::int64_t>(o.pixelBudget, 0, Image::kMaxPixels));
  if (w > Image::kMaxSide || h > Image::kMaxSide || w * h > budget)
    return Error{kPictureTooLarge, "picture of " + std::to_string(w) + " x " + std::to_string(h) +
                                       " pixels is beyond the budget of " + std::to_string(budget)};
  return std::nullopt;
}

Error damaged(const char* what) { return Error{kDamagedPicture, what}; }

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool truncated = false;
};

void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// libjpeg reports damaged data as warnings and goes on with grey; a picture cut short must not
// pass as a good one, so the end-of-data warning is remembered. Nothing is printed.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (level < 0 && err->mgr.msg_code == JWRN_JPEG_EOF) err->truncated = true;
  if (level < 0) err->mgr.num_warnings++;
}

void jpegOutputMessage(j_common_ptr) {}

std::uint16_t rd16(const unsigned char* p, bool le) {
  return le ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t rd32(const unsigned char* p, bool le) {
  return le ? (std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24))
            : ((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]));
}

// Scales a decoded bitmap down so its longer side is at most maxSide.
std::shared_ptr<Image> limitSize(std::shared_ptr<Image> img, int maxSide) {
  if (!img || maxSide <= 0) return img;
  int w = img->pixelWidth(), h = img->pixelHeight();
  if (w <= maxSide && h <= maxSide) return img;
  double f = static_cast<double>(maxSide) / std::max(w, h);
  int nw = std::max(1, static_cast<int>(w * f + 0.5)), nh = std::max(1, static_cast<int>(h * f + 0.5));
  // The stored bitmap is scaled as it is (shared, not copied); the orientation goes back on after.
  auto out = img->withOrientation(Orientation::Up)->scaled(nw, nh, ContentMode::ScaleToFill, Interpolation::High);
  return out ? out->withOrientation(img->orientation()) : nullptr;
}

std::shared_ptr<Image> finish(std::shared_ptr<Image> img, const DecodeOptions& o) {
  img = limitSize(std::move(img), o.maxPixelSize);
  if (img && o.applyOrientation && img->orientation() != Orientation::Up) img = img->upright();
  return img;
}

// Whether the compressed data present could inflate to the rows the header claims. Deflate
// shrinks at most about 1032 to 1, so a small file claiming a big picture is refused before
// its bitmap is allocated, rather than after the data runs out.
bool pngDataCanFill(std::string_view bytes, std::uint32_t width, std::uint32_t height) {
  if (bytes.size() < 33) return false;
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  int depth = p[24], colorType = p[25], interlace = p[28];
  int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * channels * depth + 7) / 8 + 1;
  std::uint64_t raw = rowBytes * height;
  if (interlace) raw /= 2;  // the passes' rows are shorter; stay on the generous side
  std::uint64_t compressed = 0;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    std::uint64_t length = rd32(p + at, false);
    if (std::memcmp(p + at + 4, "IDAT", 4) == 0) compressed += std::min<std::uint64_t>(length, bytes.size() - at - 8);
    if (std::memcmp(p + at + 4, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  return compressed * 1100 + 4096 >= raw;
}

}  // namespace

int exifOrientation(const unsigned char* d, std::size_t n) {
  if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 0;
  const unsigned char* t = d + 6;
  std::size_t tn = n - 6;
  bool le;
  if (t[0] == 'I' && t[1] == 'I') le = true;
  else if (t[0] == 'M' && t[1] == 'M') le = false;
  else return 0;
  if (rd16(t + 2, le) != 42) return 0;
  std::uint32_t ifd = rd32(t + 4, le);
  if (ifd > tn || tn - ifd < 2) return 0;
  std::uint16_t count = rd16(t + ifd, le);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t e = static_cast<std::size_t>(ifd) + 2 + 12 * static_cast<std::size_t>(i);
    if (e + 12 > tn) return 0;
    if (rd16(t + e, le) == 0x0112) {
      if (rd16(t + e + 2, le) != 3) return 0;  // SHORT
      int v = rd16(t + e + 8, le);
      return v >= 1 && v <= 8 ? v : 0;
    }
  }
  return 0;
}

Decoded decodeJPEG(std::string_view bytes, const DecodeOptions& o) {
  // Everything with a destructor lives before setjmp, so a longjmp skips none.
  // Locals that change after setjmp live on the heap, so their values survive a longjmp.
  struct State {
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> row;
    int orientation = 0;
    std::optional<Error> refused;
  };
  auto st = std::make_unique<State>();
  std::vector<std::uint8_t>& rgba = st->rgba;
  std::vector<std::uint8_t>& row = st->row;
  int& orientation = st->orientation;
  std::optional<Error>& refused = st->refused;
  jpeg_decompress_struct cinfo;
  JpegError err;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.emit_message = jpegEmitMessage;
  err.mgr.output_message = jpegOutputMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return damaged("damaged JPEG data");
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return damaged("JPEG header unreadable");
  }
  refused = sizeRefused(cinfo.image_width, cinfo.image_height, o);
  if (refused) {
    jpeg_destroy_decompress(&cinfo);
    return *refused;
  }
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) {
      orientation = exifOrientation(m->data, m->data_length);
      if (orientation) break;
    }
  }
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  if (o.maxPixelSize > 0) {
    // The smallest DCT scale that still gives at least the asked size.
    unsigned longer = std::max(cinfo.image_width, cinfo.image_height);
    unsigned denom = 1;
    while (denom < 8 && (longer + denom * 2 - 1) / (denom * 2) >= static_cast<unsigned>(o.maxPixelSize)) denom *= 2;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
  }
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  const std::size_t w = cinfo.output_width, h = cinfo.output_height;
  // The bitmap grows with the rows that actually decode: a header claiming a huge picture over a
  // few bytes of data costs no more than those rows.
  rgba.reserve(std::min(w * h * 4, std::max<std::size_t>(1 << 20, bytes.size() * 16)));
  row.resize(w * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    rgba.insert(rgba.end(), row.begin(), row.end());
    if (cmyk) {
      // Adobe writes CMYK inverted; that is what nearly every CMYK JPEG is.
      std::uint8_t* out = rgba.data() + rgba.size() - w * 4;
      for (std::size_t x = 0; x < w; ++x) {
        unsigned c = row[x * 4], m = row[x * 4 + 1], yy = row[x * 4 + 2], k = row[x * 4 + 3];
        out[x * 4] = static_cast<std::uint8_t>(c * k / 255);
        out[x * 4 + 1] = static_cast<std::uint8_t>(m * k / 255);
        out[x * 4 + 2] = static_cast<std::uint8_t>(yy * k / 255);
        out[x * 4 + 3] = 255;
      }
    }
    if (err.truncated) break;
  }
  bool complete = cinfo.output_scanline == cinfo.output_height && !err.truncated;
  if (complete) jpeg_finish_decompress(&cinfo);
  complete = complete && !err.truncated;
  jpeg_destroy_decompress(&cinfo);
  if (!complete) return damaged("JPEG data cut short or damaged");
  if (rgba.capacity() - rgba.size() > rgba.size() / 8) rgba.shrink_to_fit();
  double scale = o.scale > 0 ? o.scale : 1.0;
  auto img = Image::fromPixels(static_cast<int>(w), static_cast<int>(h), std::move(rgba), scale,
                               orientationFromExif(orientation));
  img = finish(std::move(img), o);
  if (!img) return damaged("JPEG could not be made into a bitmap");
  return img;
}

Decoded decodePNG(std::string_view bytes, const DecodeOptions& o) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return damaged("PNG header unreadable");
  if (auto refused = sizeRefused(image.width, image.height, o)) {
    png_image_free(&image);
    return *refused;
  }
  if (!pngDataCanFill(bytes, image.width, image.height)) {
    png_image_free(&image);
    return damaged("PNG data too short for its size");
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image.width) * image.height * 4);
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return damaged("damaged PNG data");
  }
  int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  png_image_free(&image);
  auto img = Image::fromPixels(w, h, std::move(rgba), o.scale > 0 ? o.scale : 1.0);
  img = finish(std::move(img), o);
  if (!img) return damaged("PNG could not be made into a bitmap");
  return img;
}

std::string encodeJPEG(const Image& img, double quality, int exifOrientation) {
  struct State {
    std::vector<std::uint8_t> row;
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
  };
  auto st = std::make_unique<State>();
  std::vector<std::uint8_t>& row = st->row;
  unsigned char*& mem = st->mem;
  unsigned long& memSize = st->memSize;
  jpeg_compress_struct cinfo;
  JpegError err;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.output_message = jpegOutputMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  const int w = img.pixelWidth(), h = img.pixelHeight();
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBX;
  jpeg_set_defaults(&cinfo);
  double q = quality != quality ? 0 : std::clamp(quality, 0.0, 1.0);
  jpeg_set_quality(&cinfo, static_cast<int>(q * 100 + 0.5), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  if (exifOrientation >= 1 && exifOrientation <= 8) {
    // A minimal little-endian EXIF block: one IFD with the orientation tag alone.
    static const unsigned char head[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                         1, 0,                          // one entry
                                         0x12, 0x01, 3, 0, 1, 0, 0, 0,  // tag 0x0112, SHORT, count 1
                                         0, 0, 0, 0,                    // value, filled below
                                         0, 0, 0, 0};                   // no next IFD
    unsigned char exif[sizeof head];
    std::memcpy(exif, head, sizeof head);
    exif[14 + 2 + 8] = static_cast<unsigned char>(exifOrientation);
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
  }
  row.resize(static_cast<std::size_t>(w) * 4);
  const std::uint8_t* px = img.pixels();
  while (cinfo.next_scanline < cinfo.image_height) {
    // JPEG has no alpha: transparent parts come out black, as the phone's encoder made them.
    // Opaque rows (all of a photo's) are read in place; the others are premultiplied first.
    const std::uint8_t* src = px + static_cast<std::size_t>(cinfo.next_scanline) * w * 4;
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(src)};
    if (!allOpaque(src, static_cast<std::size_t>(w))) {
      for (int x = 0; x < w * 4; x += 4) {
        const unsigned a = src[x + 3];
        for (int c = 0; c < 3; ++c) {
          const unsigned t = src[x + c] * a + 128;  // c * a / 255 rounded to nearest
          row[x + c] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
        }
      }
      rows[0] = row.data();
    }
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(mem), memSize);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

namespace {

void pngAppend(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void pngFlush(png_structp) {}

// Nothing with a destructor lives in here, so a longjmp from libpng skips none.
bool writePngRows(std::string* out, png_bytep* rows, png_uint_32 w, png_uint_32 h, int colorType) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, pngAppend, pngFlush);
  png_set_IHDR(png, info, w, h, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void putBig32(std::string& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<char>(v >> 24);
  out[at + 1] = static_cast<char>(v >> 16);
  out[at + 2] = static_cast<char>(v >> 8);
  out[at + 3] = static_cast<char>(v);
}

// One deflate stream per thread, reset for each picture: setting one up allocates and clears a
// quarter of a megabyte, more than compressing a text line.
struct Deflater {
  z_stream z{};
  bool ok = false;
  Deflater() {
    // Level 1, run-length matching: text on a clear ground is runs of zeros, which need no hash
    // chains and no far window.
    ok = deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) == Z_OK;
  }
  ~Deflater() {
    if (ok) deflateEnd(&z);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

// Deflate for a picture that is mostly clear: one block of fixed codes in which every byte is a
// literal except runs of zeros, sent as copies of the byte before. No window, no hash, no code
// building: several times faster than zlib's fastest level on a text line, for about twice its
// (still small) output. Writes the zlib stream (header, data, checksum) to `out`; returns its size.
class ZeroRunDeflate {
 public:
  // Bytes `out` must hold for `size` input bytes.
  static std::size_t bound(std::size_t size) { return size + size / 8 + 64; }

  static std::size_t write(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
    static const Tables tables;
    ZeroRunDeflate z(out, tables);
    z.out_[0] = 0x78;  // deflate, 32 KiB window
    z.out_[1] = 0x01;  // fastest; (0x78 * 256 + 1) is a multiple of 31
    z.at_ = 2;
    z.put(0b011, 3);   // the last block, fixed codes
    const std::uint8_t* end = in + size;
    for (const std::uint8_t* p = in; p < end;) {
      const std::uint8_t b = *p++;
      z.literal(b);
      z.checkByte(b);
      if (b != 0 || p == end || *p != 0) continue;  // a lone zero (a pixel's grey) is a literal
      for (;;) {  // a zero: copy it as long as zeros follow
        const std::uint8_t* q = p;
        const std::uint8_t* stop = end - p > 258 ? p + 258 : end;
        while (stop - q >= 8) {
          std::uint64_t word;
          std::memcpy(&word, q, 8);
          if (word != 0) break;
          q += 8;
        }
        while (q < stop && *q == 0) ++q;
        const std::size_t run = static_cast<std::size_t>(q - p);
        z.checkZeros(run);
        if (run < 3) {
          for (std::size_t i = 0; i < run; ++i) z.literal(0);
        } else {
          z.copyOfLast(run);
        }
        p = q;
        if (run < 258) break;
      }
    }
    z.symbol(256);  // end of block
    z.flushAll();
    const std::uint32_t check = z.adler();
    for (int shift = 24; shift >= 0; shift -= 8) z.out_[z.at_++] = static_cast<std::uint8_t>(check >> shift);
    return z.at_;
  }

 private:
  struct Tables {
    std::uint16_t code[288];  // bit-reversed fixed codes, ready to send low bit first
    std::uint8_t bits[288];
    std::uint16_t lengthSymbol[259];
    std::uint8_t lengthExtraBits[259];
    std::uint16_t lengthExtra[259];
    Tables() {
      for (int sym = 0; sym < 288; ++sym) {
        int c, n;
        if (sym < 144) c = 0x30 + sym, n = 8;
        else if (sym < 256) c = 0x190 + sym - 144, n = 9;
        else if (sym < 280) c = sym - 256, n = 7;
        else c = 0xC0 + sym - 280, n = 8;
        int r = 0;
        for (int i = 0; i < n; ++i) r |= ((c >> i) & 1) << (n - 1 - i);
        code[sym] = static_cast<std::uint16_t>(r);
        bits[sym] = static_cast<std::uint8_t>(n);
      }
      static constexpr int kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
      static constexpr int kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
      for (int i = 0; i < 29; ++i) {
        const int last = i == 28 ? 258 : (i == 27 ? 257 : kBase[i + 1] - 1);
        for (int len = kBase[i]; len <= last; ++len) {
          lengthSymbol[len] = static_cast<std::uint16_t>(257 + i);
          lengthExtraBits[len] = static_cast<std::uint8_t>(kExtra[i]);
          lengthExtra[len] = static_cast<std::uint16_t>(len - kBase[i]);
        }
      }
    }
  };

  ZeroRunDeflate(std::uint8_t* out, const Tables& t) : out_(out), t_(t) {}

  void put(std::uint64_t value, unsigned n) {
    acc_ |= value << held_;
    held_ += n;
    if (held_ >= 32) {
      const std::uint32_t low = static_cast<std::uint32_t>(acc_);
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out_ + at_, &low, 4);  // the stream is least significant byte first
        at_ += 4;
      } else {
        for (int i = 0; i < 4; ++i) out_[at_++] = static_cast<std::uint8_t>(low >> (8 * i));
      }
      acc_ >>= 32;
      held_ -= 32;
    }
  }
  // The Adler-32 checksum of the input, kept as it is read rather than in a pass of its own.
  // s1 and s2 are reduced before they can overflow: a byte adds at most 255 to s1, and s2 grows
  // by s1 per byte.
  void checkByte(std::uint8_t b) {
    s1_ += b;
    s2_ += s1_;
    if (++pending_ == kAdlerSpan) reduce();
  }
  // `n` zero bytes leave s1 alone and add s1 to s2 each. With s1 below 2^21 between reductions,
  // s2 stays far below 2^64 for any picture the writer takes (under 2^31 bytes).
  void checkZeros(std::size_t n) { s2_ += static_cast<std::uint64_t>(n) * s1_; }
  std::uint32_t adler() {
    reduce();
    return static_cast<std::uint32_t>(s2_ << 16 | s1_);
  }
  void reduce() {
    s1_ %= kAdlerBase;
    s2_ %= kAdlerBase;
    pending_ = 0;
  }
  void symbol(int sym) { put(t_.code[sym], t_.bits[sym]); }
  void literal(std::uint8_t b) { symbol(b); }
  // `run` (3..258) more copies of the byte just sent: distance 1 is distance code 0, five zero bits.
  void copyOfLast(std::size_t run) {
    symbol(t_.lengthSymbol[run]);
    put(t_.lengthExtra[run], t_.lengthExtraBits[run]);
    put(0, 5);
  }
  void flushAll() {
    while (held_ > 0) {
      out_[at_++] = static_cast<std::uint8_t>(acc_);
      acc_ >>= 8;
      held_ = held_ > 8 ? held_ - 8 : 0;
    }
  }

  std::uint8_t* out_;
  const Tables& t_;
  std::size_t at_ = 0;
  std::uint64_t acc_ = 0;
  unsigned held_ = 0;
  static constexpr std::uint64_t kAdlerBase = 65521;
  static constexpr unsigned kAdlerSpan = 4096;  // bytes between reductions; far from overflow in 64 bits
  std::uint64_t s1_ = 1;
  std::uint64_t s2_ = 0;
  unsigned pending_ = 0;
};

void appendChunk(std::string& out, const char* type, const std::string& data) {
  const std::size_t at = out.size();
  out.append(8, '\0');
  putBig32(out, at, static_cast<std::uint32_t>(data.size()));
  std::memcpy(out.data() + at + 4, type, 4);
  out += data;
  out.append(4, '\0');
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + at + 4);
  putBig32(out, out.size() - 4, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(4 + data.size()))));
}

// Working memory of `size` bytes, kept by the thread while small: the app encodes pictures by the
// thousand on a few threads, and fresh memory for each costs more in page faults than encoding.
class ScratchBuffer {
 public:
  // Up to two are held at once (rows and their deflate stream), released in reverse order.
  explicit ScratchBuffer(std::size_t size) {
    if (size <= kKeepAtMost && t_.inUse < 2) {
      slot_ = t_.inUse++;
      auto& kept = t_.kept[slot_];
      if (t_.keptSize[slot_] < size) {
        const std::size_t grown = std::min(kKeepAtMost, 2 * size);
        kept.reset(new std::uint8_t[grown]);
        t_.keptSize[slot_] = grown;
      }
      data_ = kept.get();
    } else {
      own_.reset(new std::uint8_t[size]);
      data_ = own_.get();
    }
  }
  ~ScratchBuffer() {
    if (slot_ >= 0) --t_.inUse;
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  std::uint8_t* get() const { return data_; }

 private:
  static constexpr std::size_t kKeepAtMost = std::size_t{1} << 20;
  struct Kept {
    std::unique_ptr<std::uint8_t[]> kept[2];
    std::size_t keptSize[2] = {0, 0};
    int inUse = 0;
  };
  static thread_local Kept t_;
  std::unique_ptr<std::uint8_t[]> own_;
  std::uint8_t* data_ = nullptr;
  int slot_ = -1;
};
thread_local ScratchBuffer::Kept ScratchBuffer::t_;

// A PNG of rows each already led by its filter byte (none): signature, IHDR, one IDAT, IEND.
// Empty on failure.
std::string writeDeflatedPng(const std::uint8_t* rows, std::size_t size, std::uint32_t w, std::uint32_t h,
                             std::uint8_t colourType, bool mostlyClear) {
  thread_local Deflater deflater;
  if (!mostlyClear && (!deflater.ok || deflateReset(&deflater.z) != Z_OK)) return {};
  const std::size_t bound =
      mostlyClear ? ZeroRunDeflate::bound(size) : deflateBound(&deflater.z, static_cast<uLong>(size));
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header(13, '\0');
  putBig32(header, 0, w);
  putBig32(header, 4, h);
  header[8] = 8;  // bits per sample (or index); compression, filter and interlace stay 0
  header[9] = static_cast<char>(colourType);
  appendChunk(out, "IHDR", header);
  const std::size_t idat = out.size();
  std::size_t packed = 0;
  if (mostlyClear) {
    // Written aside and copied: a string sized to the bound first would clear all of it.
    ScratchBuffer data(bound);
    packed = ZeroRunDeflate::write(rows, size, data.get());
    out.reserve(idat + 8 + packed + 4 + 12);
    out.append(8, '\0');
    out.append(reinterpret_cast<const char*>(data.get()), packed);
    out.append(4 + 12, '\0');
    std::memcpy(out.data() + idat + 4, "IDAT", 4);
  } else {
    out.resize(idat + 8 + bound + 4 + 12);
    std::memcpy(out.data() + idat + 4, "IDAT", 4);
    z_stream& z = deflater.z;
    z.next_in = const_cast<Bytef*>(rows);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + idat + 8);
    z.avail_out = static_cast<uInt>(bound);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return {};
    packed = bound - z.avail_out;
  }
  putBig32(out, idat, static_cast<std::uint32_t>(packed));
  std::size_t at = idat + 8 + packed;
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + idat + 4);
  putBig32(out, at, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(4 + packed))));
  at += 4;
  static constexpr char kEnd[] = "\0\0\0\0IEND\xae\x42\x60\x82";
  std::memcpy(out.data() + at, kEnd, 12);
  out.resize(at + 12);
  return out;
}

}  // namespace

// One pass of deflate at its fastest level, rows unfiltered: the app encodes small pictures (text
// lines, crops) by the thousand. Text on a transparent ground is mostly runs of zero bytes, which
// the Sub filter only broke up: unfiltered rows come out smaller too. A picture whose pixels are
// all grey (black or grey text) is written as grey and alpha, half the bytes to compress; it
// decodes to the same pixels.
std::string encodePNG(const Image& img) {
  const int w = img.pixelWidth();
  const int h = img.pixelHeight();
  if (w <= 0 || h <= 0 || !img.pixels()) return {};
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const std::uint8_t* px = img.pixels();
  // Packed as grey-and-alpha rows while testing for colour, one pass; used only if no colour
  // shows.
  const std::size_t rowBytes = 1 + 2 * static_cast<std::size_t>(w);
  const std::size_t packedSize = rowBytes * static_cast<std::size_t>(h);
  std::optional<ScratchBuffer> greyRows(std::in_place, packedSize);
  std::uint8_t colour = 0;
  std::size_t clear = 0;
  for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
    const std::uint8_t* __restrict p = px + y * static_cast<std::size_t>(w) * 4;
    std::uint8_t* __restrict q = greyRows->get() + y * rowBytes;
    *q++ = 0;  // filter: none
    if constexpr (std::endian::native == std::endian::little) {
      // A pixel as one word (red lowest): fewer steps than byte by byte.
      std::uint32_t differs = 0;
      auto pack = [&](std::size_t x) {
        std::uint32_t v;
        std::memcpy(&v, p + 4 * x, 4);
        differs |= (v ^ (v >> 8)) | (v ^ (v >> 16));
        clear += (v >> 24) == 0;
        const auto greyAndAlpha = static_cast<std::uint16_t>((v & 0xFF) | ((v >> 16) & 0xFF00));
        std::memcpy(q + 2 * x, &greyAndAlpha, 2);
      };
      const std::size_t width = static_cast<std::size_t>(w);
      std::size_t x = 0;
      // Eight pixels at a time: a block all clear (most of a text line) is written as zeros
      // without looking at each pixel; blocks, unlike single pixels, seldom mislead the branch.
      for (; x + 8 <= width; x += 8) {
        std::uint64_t words[4];
        std::memcpy(words, p + 4 * x, 32);
        if ((words[0] | words[1] | words[2] | words[3]) == 0) {
          std::memset(q + 2 * x, 0, 16);
          clear += 8;
          continue;
        }
        for (std::size_t i = 0; i < 8; ++i) pack(x + i);
      }
      for (; x < width; ++x) pack(x);
      colour |= static_cast<std::uint8_t>(differs);
    } else {
      for (int x = 0; x < w; ++x, p += 4, q += 2) {
        colour |= (p[0] ^ p[1]) | (p[0] ^ p[2]);
        clear += p[3] == 0;
        q[0] = p[0];
        q[1] = p[3];
      }
    }
  }
  // Text on a clear ground goes to the run-length writer; a grey photo keeps zlib's matching.
  if (colour == 0 && packedSize <= 0x7FFFFFFF)
    return writeDeflatedPng(greyRows->get(), packedSize, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 4,
                            clear * 4 >= count * 3);
  greyRows.reset();
  // A coloured picture on a mostly clear ground (a text line with emoji) goes to the run-length
  // writer too; libpng would set up and clear a new deflate state for each.
  const std::size_t colourRowBytes = 1 + 4 * static_cast<std::size_t>(w);
  if (clear * 4 >= count * 3 && colourRowBytes * static_cast<std::size_t>(h) <= 0x7FFFFFFF) {
    ScratchBuffer rows(colourRowBytes * static_cast<std::size_t>(h));
    for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
      std::uint8_t* q = rows.get() + y * colourRowBytes;
      q[0] = 0;  // filter: none
      std::memcpy(q + 1, px + y * static_cast<std::size_t>(w) * 4, colourRowBytes - 1);
    }
    return writeDeflatedPng(rows.get(), colourRowBytes * static_cast<std::size_t>(h), static_cast<std::uint32_t>(w),
                            static_cast<std::uint32_t>(h), 6, true);
  }
  std::string out;
  out.reserve(count / 2 + 256);
  std::vector<png_bytep> rows(static_cast<std::size_t>(h));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(px + y * static_cast<std::size_t>(w) * 4);
  if (!writePngRows(&out, rows.data(), static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), PNG_COLOR_TYPE_RGB_ALPHA))
    return {};
  return out;
}

}  // namespace pf::gfx
