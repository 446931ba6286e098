// The decode path's pictures: decoded into the kit's own picture buffers, they are the pictures
// FFmpeg's own allocator gives, for odd sizes and several decoding threads too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "player/Clocks.h"
#include "player/DecodePath.h"
#include "player/PlayerOptions.h"
#include "tests/support/media_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace ovd {
namespace {

// Every picture's visible planes, row by row.
using Pictures = std::vector<std::string>;

// Copies only the visible bytes of each row and leaves out the linesize padding after them, so two
// pictures with different strides but the same pixels give equal strings. Planes 1 and 2 are taken
// as chroma and rounded up: a 161-pixel-wide 4:2:0 picture (log2_chroma_w 1) gives 81-byte chroma
// rows. The loop stops at the first plane without data.
std::string planesOf(const AVFrame* f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  std::string out;
  for (int p = 0; p < 4 && f->data[p]; ++p) {
    bool chroma = p == 1 || p == 2;
    int w = chroma ? AV_CEIL_RSHIFT(f->width, d->log2_chroma_w) : f->width;
    int h = chroma ? AV_CEIL_RSHIFT(f->height, d->log2_chroma_h) : f->height;
    for (int y = 0; y < h; ++y) out.append(reinterpret_cast<const char*>(f->data[p] + y * f->linesize[p]), static_cast<std::size_t>(w));
  }
  return out;
}

// Decodes the file's best video stream from start to end through decodePictures, with the decoder
// opened and closed by the caller's functions, so the kit's setup and plain FFmpeg's run over
// identical packets. A failure to open the file, find a video stream or open a decoder gives an
// empty list.
Pictures decodeAll(const std::string& path, const std::function<AVCodecContext*(AVStream*)>& open,
                   const std::function<void(AVCodecContext**)>& close) {
  Pictures out;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return out;
  int video = avformat_find_stream_info(ic, nullptr) >= 0
                  ? av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                  : -1;
  AVCodecContext* dec = video >= 0 ? open(ic->streams[video]) : nullptr;
  if (dec) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&](AVFrame* f) {
      out.push_back(planesOf(f));
      return true;
    };
    while (av_read_frame(ic, packet) >= 0) {
      if (packet->stream_index == video) decodePictures(dec, packet, frame, take);
      av_packet_unref(packet);
    }
    // The null packet drains the pictures the decoder still holds, delayed by B-frames or frame
    // threads; without it the last pictures would be left out of the comparison.
    decodePictures(dec, nullptr, frame, take);
    av_frame_free(&frame);
    av_packet_free(&packet);
    close(&dec);
  }
  avformat_close_input(&ic);
  return out;
}

TEST(DecodePath, PicturesInTheKitsBuffersAreThoseOfFfmpegsOwnAllocator) {
  // One directory per process id keeps concurrent runs of the suite from writing the same clips.
  std::string dir = (std::filesystem::temp_directory_path() / ("kl-decode-" + std::to_string(getpid()))).string();
  struct Case {
    const char* name;
    kltest::ClipRecipe recipe;
    const char* threads;
  };
  kltest::ClipRecipe x264;
  x264.width = 250;  // lines padded past the picture's width
  x264.height = 142;
  x264.color = "testsrc";
  x264.audio = false;
  x264.x264Preset = "medium";  // B-frames and the deblocking filter
  kltest::ClipRecipe ffv1 = x264;
  ffv1.videoCodec = "ffv1";
  ffv1.container = "matroska";
  ffv1.width = 161;
  ffv1.height = 97;
  ffv1.seconds = 1;
  kltest::ClipRecipe large = x264;  // pictures large enough for huge pages
  large.width = 1280;
  large.height = 720;
  large.seconds = 0.5;
  const Case cases[] = {
      {"x264.mp4", x264, "1"},
      {"x264-large.mp4", large, "auto"},
      {"x264-threads.mp4", x264, "3"},  // pictures from several decoding threads
      {"ffv1.mkv", ffv1, "auto"},
  };
  PlayerOptions options;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::string path = kltest::makeMedia(c.recipe, dir, c.name, &error);
    ASSERT_FALSE(path.empty()) << error;
    // The kit's decoder, opened with the case's thread count and closed by closeStreamDecoder.
    Pictures kit = decodeAll(
        path, [&](AVStream* st) { return openStreamDecoder(st, options, c.threads); }, closeStreamDecoder);
    Pictures plain = decodeAll(
        path,
        [&](AVStream* st) {
          const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
          AVCodecContext* dec = avcodec_alloc_context3(codec);
          // The playback's decoder settings, FFmpeg's own picture buffers.
          dec->workaround_bugs = options.bug;
          dec->idct_algo = options.idct;
          dec->skip_frame = static_cast<AVDiscard>(options.skipFrame);
          dec->skip_idct = static_cast<AVDiscard>(options.skipIdct);
          dec->skip_loop_filter = static_cast<AVDiscard>(options.skipLoopFilter);
          dec->error_concealment = options.errorConcealment;
          // On failure the context is freed and dec becomes null, so decodeAll returns nothing and
          // the check on plain below fails.
          if (avcodec_parameters_to_context(dec, st->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0) {
            avcodec_free_context(&dec);
          }
          return dec;
        },
        [](AVCodecContext** dec) { avcodec_free_context(dec); });
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(kit.size(), plain.size());
    // EXPECT_TRUE over the comparison reports only the picture's index on a mismatch, not both
    // whole plane strings.
    for (std::size_t i = 0; i < kit.size(); ++i) EXPECT_TRUE(kit[i] == plain[i]) << "picture " << i;
  }
  std::filesystem::remove_all(dir);
}

// A 4:2:0 picture is copied into the stacked planes rather than scaled: the bytes must be those
// the scaler writes, for odd sizes and padded source lines too.
TEST(StackedConverter, FourTwoZeroPicturesComeOutAsTheScalerWritesThem) {
  for (auto [w, h] : {std::pair{7, 5}, std::pair{64, 36}, std::pair{250, 142}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    // With a 64-byte alignment the line sizes are rounded up, so the 7-pixel rows sit in far wider
    // lines and the 250-pixel rows in padded ones.
    ASSERT_EQ(av_frame_get_buffer(f, 64), 0);
    for (int p = 0; p < 3; ++p) {
      // Chroma rows round up: a height of 5 gives 3.
      int rows = p ? (h + 1) / 2 : h;
      for (int y = 0; y < rows; ++y) {
        // Every byte up to linesize is filled, padding included, so a converter that copied
        // padding into the stacked planes would not match the scaler's output.
        for (int x = 0; x < f->linesize[p]; ++x) f->data[p][y * f->linesize[p] + x] = static_cast<std::uint8_t>(p * 80 + x * 3 + y * 7);
      }
    }
    StackedLayout l = stackedLayout(w, h);
    // Both buffers start with the same filler, so bytes that neither side writes compare equal and
    // only written bytes can differ.
    std::vector<std::uint8_t> copied(static_cast<std::size_t>(l.bytes), 0xAB), scaled(copied);
    StackedConverter converter;
    ASSERT_TRUE(converter.convert(f, copied.data(), l));
    SwsContext* sws = sws_getCachedContext(nullptr, w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_YUV420P, 4,
                                           nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    // The scaler writes into the same stacked layout: three planes at the layout's offsets, all
    // with the layout's single pitch.
    std::uint8_t* dst[4] = {scaled.data(), scaled.data() + l.uOffset, scaled.data() + l.vOffset, nullptr};
    int pitches[4] = {l.pitch, l.pitch, l.pitch, 0};
    sws_scale(sws, f->data, f->linesize, 0, h, dst, pitches);
    sws_freeContext(sws);
    EXPECT_TRUE(copied == scaled);
    av_frame_free(&f);
  }
}

}  // namespace
}  // namespace ovd
