// The video decode path shared by the playback and its benchmark: a stream's decoder opened
// with the playback's settings, packets fed to it, and each picture converted into the stacked
// 4:2:0 planes the view reads (Clocks.h, stackedLayout).
#pragma once

#include <cstdint>
#include <functional>

#include "player/Clocks.h"

struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace ovd {

struct PlayerOptions;

// The largest picture the kit takes, in pixels: beyond any stream it is meant for (a 4K picture,
// 3,840 x 2,160, is within it; a slot of the whole is 13.5 MiB). A video decoder is given it as
// its limit, and a header claiming more gets no memory: picture memory is taken whole, ahead of
// the first picture.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{4096} * 2304;
// Whether a video decoder opened by openStreamDecoder keeps a picture size: FFmpeg's own size
// check within kMaxPicturePixels, which the decoder's open makes (it drops a size failing it).
bool pictureSizeAccepted(int width, int height);

// A decoder for the stream with the options' decoder settings (forced codec, "bug", "lowres",
// skipping, "ec", "fast") and `threads` ("auto", or a count) unless the codec options name
// them. With the stream's container, the codec options meant for the stream are given to the
// decoder too, and one it does not take fails the open ("Option %s not found."). None when it
// cannot be opened.
AVCodecContext* openStreamDecoder(AVStream* st, const PlayerOptions& o, const char* threads,
                                  AVFormatContext* ic = nullptr);
// Frees a decoder that openStreamDecoder made (and what it keeps for its pictures); sets it to
// none.
void closeStreamDecoder(AVCodecContext** dec);

// The codec options meant for the stream and taken by `codec` (the stream's decoder when none),
// stream specifiers resolved; none when there are none or a specifier is invalid. The caller
// frees the dictionary.
AVDictionary* codecOptionsFor(AVFormatContext* ic, AVStream* st, const AVCodec* codec,
                              const PlayerOptions& o);

// The options of the decoders that search the streams' parameters (avformat_find_stream_info):
// the stream's codec options, and the picture cap the playback's decoders have, unless the
// options name one. Without the cap a header claiming a huge picture has the search decode at
// that size. The caller frees the dictionary.
AVDictionary* probeOptionsFor(AVFormatContext* ic, AVStream* st, const PlayerOptions& o);

// Feeds one packet (none, or one without data, drains the decoder) and hands every picture it
// gives to `onPicture`, which returns false to stop taking them. Returns avcodec_send_packet's
// result.
int decodePictures(AVCodecContext* dec, AVPacket* packet, AVFrame* frame,
                   const std::function<bool(AVFrame*)>& onPicture);

// Converts decoded pictures into stacked planes; keeps its scaler between pictures.
class StackedConverter {
 public:
  StackedConverter() = default;
  // The scaler's flags; bicubic unless set.
  void setFlags(std::int64_t flags) { flags_ = flags; }
  ~StackedConverter();
  StackedConverter(const StackedConverter&) = delete;
  StackedConverter& operator=(const StackedConverter&) = delete;

  // Writes `frame` into the planes at `base`, laid out as `layout` (of the frame's size). False
  // when no converter could be made for the frame's format.
  bool convert(const AVFrame* frame, std::uint8_t* base, const StackedLayout& layout);

 private:
  SwsContext* sws_ = nullptr;
  std::int64_t flags_ = 4;  // SWS_BICUBIC
};

}  // namespace ovd
