/*
 * Loads the FFmpeg libraries at run time instead of linking them. On the first call of loadFfmpeg
 * or of any listed function, load opens each library named by ffmpegLibraryNames and looks up
 * every listed symbol, keeping either all of them or none. Each listed function is defined here as
 * a hidden forwarder that calls the loaded pointer. When loading failed, the forwarder returns a
 * failure value instead: AVERROR(ENOSYS) for signed integer results, and the forwarding helper's
 * value otherwise. The load runs once and its result, failure text included, is kept for the whole
 * process; av_log is written by hand over the forwarded av_vlog.
 */
#include "platform/media/ffmpeg_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "platform/core/library_forwarding.h"
#include "platform/core/log.h"
#include "platform/media/media_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// FFmpeg declares some functions with attributes (unused results, allocation sizes) that their
// types lose when they are taken apart here; the calls keep them.
#pragma GCC diagnostic ignored "-Wignored-attributes"

// Every FFmpeg function the programs, benchmarks and tests call, with its parameter count. av_log, the one with a
// variable argument list, is defined below over av_vlog.
#define KL_FFMPEG_FUNCTIONS(X)         \
  X(av_channel_layout_compare, 2)      \
  X(av_channel_layout_copy, 2)         \
  X(av_channel_layout_default, 2)      \
  X(av_channel_layout_uninit, 1)       \
  X(av_buffer_create, 5)               \
  X(av_buffer_default_free, 2)         \
  X(av_buffer_pool_get, 1)             \
  X(av_buffer_pool_init2, 4)           \
  X(av_buffer_pool_uninit, 1)          \
  X(av_demuxer_iterate, 1)             \
  X(av_dict_free, 1)                   \
  X(av_dict_get, 4)                    \
  X(av_dict_set, 4)                    \
  X(av_dump_format, 4)                 \
  X(av_find_best_stream, 6)            \
  X(av_find_default_stream_index, 1)   \
  X(av_find_input_format, 1)           \
  X(av_frame_alloc, 0)                 \
  X(av_frame_free, 1)                  \
  X(av_frame_get_buffer, 2)            \
  X(av_frame_unref, 1)                 \
  X(av_free, 1)                        \
  X(av_freep, 1)                       \
  X(av_get_sample_fmt_name, 1)         \
  X(av_gettime_relative, 0)            \
  X(av_image_check_size2, 6)           \
  X(av_image_fill_linesizes, 3)       \
  X(av_image_fill_plane_sizes, 4)      \
  X(av_index_search_timestamp, 3)      \
  X(av_interleaved_write_frame, 2)     \
  X(av_log_default_callback, 4)        \
  X(av_log_set_callback, 1)            \
  X(av_log_set_flags, 1)               \
  X(av_log_set_level, 1)               \
  X(av_malloc, 1)                      \
  X(av_match_list, 3)                  \
  X(av_new_packet, 2)                  \
  X(av_opt_find, 5)                    \
  X(av_opt_get_int, 4)                 \
  X(av_opt_set, 4)                     \
  X(av_packet_alloc, 0)                \
  X(av_packet_free, 1)                 \
  X(av_packet_move_ref, 2)             \
  X(av_packet_rescale_ts, 3)           \
  X(av_packet_unref, 1)                \
  X(av_pix_fmt_desc_get, 1)            \
  X(av_probe_input_buffer, 6)          \
  X(av_read_frame, 2)                  \
  X(av_read_pause, 1)                  \
  X(av_read_play, 1)                   \
  X(av_rescale_q, 3)                   \
  X(av_rescale_rnd, 4)                 \
  X(av_strdup, 1)                      \
  X(av_strerror, 3)                    \
  X(av_tx_init, 7)                     \
  X(av_tx_uninit, 1)                   \
  X(av_vlog, 4)                        \
  X(av_write_trailer, 1)               \
  X(avcodec_alloc_context3, 1)         \
  X(avcodec_align_dimensions2, 4)      \
  X(avcodec_configuration, 0)          \
  X(avcodec_decode_subtitle2, 4)       \
  X(avcodec_default_get_buffer2, 3)    \
  X(avcodec_find_decoder, 1)           \
  X(avcodec_find_decoder_by_name, 1)   \
  X(avcodec_find_encoder, 1)           \
  X(avcodec_flush_buffers, 1)          \
  X(avcodec_free_context, 1)           \
  X(avcodec_get_class, 0)              \
  X(avcodec_open2, 3)                  \
  X(avcodec_parameters_from_context, 2) \
  X(avcodec_parameters_to_context, 2)  \
  X(avcodec_receive_frame, 2)          \
  X(avcodec_receive_packet, 2)         \
  X(avcodec_send_frame, 2)             \
  X(avcodec_send_packet, 2)            \
  X(avcodec_version, 0)                \
  X(avformat_alloc_context, 0)         \
  X(avformat_alloc_output_context2, 4) \
  X(avformat_close_input, 1)           \
  X(avformat_configuration, 0)         \
  X(avformat_find_stream_info, 2)      \
  X(avformat_flush, 1)                 \
  X(avformat_free_context, 1)          \
  X(avformat_get_class, 0)             \
  X(avformat_index_get_entry, 2)       \
  X(avformat_match_stream_specifier, 3) \
  X(avformat_network_deinit, 0)        \
  X(avformat_network_init, 0)          \
  X(avformat_new_stream, 2)            \
  X(avformat_open_input, 4)            \
  X(avformat_seek_file, 6)             \
  X(avformat_version, 0)               \
  X(avformat_write_header, 2)          \
  X(avio_alloc_context, 7)             \
  X(avio_closep, 1)                    \
  X(avio_context_free, 1)              \
  X(avio_feof, 1)                      \
  X(avio_open, 3)                      \
  X(avio_seek, 3)                      \
  X(avsubtitle_free, 1)                \
  X(avutil_configuration, 0)           \
  X(avutil_version, 0)                 \
  X(swr_alloc, 0)                      \
  X(swr_alloc_set_opts2, 9)            \
  X(swr_convert, 5)                    \
  X(swr_free, 1)                       \
  X(swr_get_class, 0)                  \
  X(swr_get_out_samples, 2)            \
  X(swr_init, 1)                       \
  X(swr_set_compensation, 3)           \
  X(swresample_configuration, 0)       \
  X(swresample_version, 0)             \
  X(sws_alloc_context, 0)              \
  X(sws_freeContext, 1)                \
  X(sws_getCachedContext, 11)          \
  X(sws_get_class, 0)                  \
  X(sws_scale, 7)                      \
  X(swscale_configuration, 0)          \
  X(swscale_version, 0)

namespace pf::media {

namespace {

// The libraries' names for the headers this was built with, so the two always agree.
#define KL_FFMPEG_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

// One pointer per listed function, typed from FFmpeg's own declaration through decltype, so each
// slot's type always matches the headers the file is built with.
struct Api {
#define KL_FFMPEG_SLOT(name, n) decltype(&::name) name = nullptr;
  KL_FFMPEG_FUNCTIONS(KL_FFMPEG_SLOT)
#undef KL_FFMPEG_SLOT
};

struct Loaded {
  Api api;              // every slot set, or none
  std::string failure;  // why not, when none
};

// RTLD_NOW resolves each library's symbols at open time rather than at a first call. RTLD_LOCAL
// keeps their symbols from being used to resolve libraries loaded later.
Loaded load() {
  Loaded l;
  // Kept open for the life of the process, as linked libraries were, unless one is missing.
  std::vector<void*> libraries;
  for (const std::string& name : media_internal::ffmpegLibraryNames()) {
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      // dlerror may return null, and then the message names the library instead. The first library
      // that fails to open stops the loop, so later names are not tried.
      const char* why = dlerror();
      l.failure = "cannot open FFmpeg (" + std::string(why ? why : name + ": not found") + ")";
      break;
    }
    libraries.push_back(library);
  }
  // Each symbol is sought in every opened library in turn and the first hit wins, so no function
  // has to be tied to the library that defines it.
  auto find = [&](const char* symbol) -> void* {
    for (void* library : libraries)
      if (void* found = dlsym(library, symbol)) return found;
    return nullptr;
  };
  if (l.failure.empty()) {
// For each listed function the slot gets the symbol cast to its declared type. Only the first
// missing name is recorded, but the lookup still runs for the remaining names.
#define KL_FFMPEG_RESOLVE(name, n)                                          \
  l.api.name = reinterpret_cast<decltype(l.api.name)>(find(#name));         \
  if (!l.api.name && l.failure.empty()) l.failure = "cannot open FFmpeg (" #name " is missing)";
    KL_FFMPEG_FUNCTIONS(KL_FFMPEG_RESOLVE)
#undef KL_FFMPEG_RESOLVE
  }
  // On any failure the already filled slots are wiped and the opened libraries closed, keeping the
  // rule that either every slot is set or none is. Since load runs only once, the error is logged
  // once.
  if (!l.failure.empty()) {
    l.api = Api{};
    for (void* library : libraries) dlclose(library);
    pf::log::error("media: " + l.failure + "; sound and video will not play or record");
  }
  return l;
}

}  // namespace

}  // namespace pf::media

std::vector<std::string>& pf::media_internal::ffmpegLibraryNames() {
  // Each name is built from the headers' major version number, so a major version N gives
  // libavutil.so.N. avutil is opened first and avformat last. The list is handed out by mutable
  // reference, but load reads it only on its single run, so edits made after that have no effect.
  static std::vector<std::string> names{
      KL_FFMPEG_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),         KL_FFMPEG_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
      KL_FFMPEG_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR),       KL_FFMPEG_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
      KL_FFMPEG_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};
  return names;
}

namespace pf::media {

namespace ffmpeg_detail {

const Loaded& loaded() {
  // A function-local static: the first caller performs the load, concurrent first callers wait for
  // it under C++ rules, and every later call returns the same result without retrying.
  static const Loaded l = load();
  return l;
}

// What a function returns when FFmpeg could not be opened: an error code, no object, nothing.
template <class R>
R failed() {
  // Signed integer results follow FFmpeg's convention of negative error codes, so callers see
  // AVERROR(ENOSYS) as an ordinary failure. Any other result type takes the forwarding helper's
  // failure value.
  if constexpr (std::is_integral_v<R> && std::is_signed_v<R>) {
    return AVERROR(ENOSYS);
  } else {
    return pf::forwarding::failed<R>();
  }
}

}  // namespace ffmpeg_detail

// Triggers the load if it has not happened yet and reports whether FFmpeg is usable. error is
// written only on failure and only when it is non-null.
bool loadFfmpeg(std::string* error) {
  const Loaded& l = ffmpeg_detail::loaded();
  if (!l.failure.empty() && error) *error = l.failure;
  return l.failure.empty();
}

}  // namespace pf::media

// The forwarding definitions, hidden; the compiler checks each against FFmpeg's own declaration.
#define KL_FFMPEG_FORWARD(f, n)                                     \
  KL_FORWARD_FUNCTION_WITH(__attribute__((visibility("hidden"))), f, n,        \
                           pf::media::ffmpeg_detail::loaded().api.f,            \
                           pf::media::ffmpeg_detail::failed<pf::forwarding::Signature<decltype(f)>::Result>())
// Expands to one hidden definition per listed function under FFmpeg's own name. Each definition
// calls its slot, or returns failed<R>() for its result type when the slot is empty.
KL_FFMPEG_FUNCTIONS(KL_FFMPEG_FORWARD)

extern "C" __attribute__((visibility("hidden"))) void av_log(void* context, int level, const char* format, ...) {
  // av_log takes variable arguments, which a slot cannot pass on, so it gathers them into a
  // va_list and hands them to the forwarded av_vlog.
  va_list arguments;
  va_start(arguments, format);
  av_vlog(context, level, format, arguments);
  va_end(arguments);
}
