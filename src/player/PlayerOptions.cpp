/*
 * Turns a player argument vector into PlayerOptions and a log, and never ends the process. A fixed
 * table gives each known name a kind. The kind decides whether the next argument is consumed and
 * how it is checked, and a chain of name tests then sets one field per option. Names outside the
 * table go to defaultOption, which asks FFmpeg's codec, format, scaler and resampler classes in
 * turn and records the option for the layer that knows it. Every message passes through logLine,
 * and the first failing option ends the parse with ok still false. One LayerObjects lives for a
 * whole parse, so scaler and resampler contexts are allocated at most once and freed on every
 * return.
 */
#include "player/PlayerOptions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ovd {

namespace {

// Accepts only a complete base-10 integer inside [lo, hi]. errno catches values that strtoll
// clamps on overflow, and the end check rejects trailing text, so "12abc" fails while "12" passes.
bool parseInt(const std::string& text, long long lo, long long hi, long long& out) {
  // strtoll on an empty string returns 0 with end at the terminator, which would otherwise pass as
  // a valid zero.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Converts seconds to microseconds, truncating toward zero: "1.5" gives 1,500,000. The 9e12 bound
// keeps v * 1e6 under 9e18, inside the int64 range, and isfinite turns away "inf" and "nan", which
// strtod accepts.
bool parseSeconds(const std::string& text, std::int64_t& micros) {
  // As in parseInt, an empty string would otherwise read as zero.
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > 9e12) return false;
  micros = static_cast<std::int64_t>(v * 1e6);
  return true;
}

enum class Kind { Flag, Int, Text };

// The scaler and resampler objects the catch-all tries its values on.
struct LayerObjects {
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  LayerObjects() = default;
  // Copying is deleted so that only one destructor frees each context.
  LayerObjects(const LayerObjects&) = delete;
  LayerObjects& operator=(const LayerObjects&) = delete;
  ~LayerObjects() {
    sws_freeContext(sws);
    swr_free(&swr);
  }
};

// Only the first message at error level or a more severe (numerically lower) level becomes
// r.error; later errors and all warnings only go to the log. So "-nosuch 1" keeps "Unrecognized
// option 'nosuch'" as its error even though a "Failed to set value" line follows.
void logLine(OptionsResult& r, int level, const std::string& text) {
  if (level <= AV_LOG_ERROR && r.error.empty()) r.error = text;
  r.log.push_back({level, text + "\n"});
}

// The "default" option: a name the table does not know goes to the first of FFmpeg's codec,
// format, scaler and resampler layers that knows it (the codec layer by the name before any
// stream specifier, or without a leading 'v', 'a' or 's').
bool defaultOption(const std::string& name, const std::string& value, PlayerOptions& o,
                   OptionsResult& r, LayerObjects& objects) {
  // The fake-object flag lets av_opt_find look options up on a class without an allocated object,
  // and the children flag extends the search to child classes.
  constexpr int kSearch = AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ;
  // The lookup uses the name before ':', so "threads:v" is found as "threads", while the full name
  // with its stream specifier is what gets stored.
  std::string stripped = name.substr(0, name.find(':'));
  const AVClass* codecClass = avcodec_get_class();
  const AVClass* formatClass = avformat_get_class();
  const AVOption* found = av_opt_find(&codecClass, stripped.c_str(), nullptr, 0, kSearch);
  // A second try drops a leading stream letter, so "ab" is looked up as "b"; this try keeps any
  // ':' suffix and does not search child classes.
  if (!found && !name.empty() && (name[0] == 'v' || name[0] == 'a' || name[0] == 's')) {
    found = av_opt_find(&codecClass, name.c_str() + 1, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
  }
  bool decoderTakesIt = found && (found->flags & AV_OPT_FLAG_DECODING_PARAM);
  // Flags-type options are marked to append, so "-flags +gray -flags +low_delay" stays as two
  // entries whose values add up rather than the second replacing the first.
  if (found) o.codecOptions.push_back({name, value, found->type == AV_OPT_TYPE_FLAGS});
  // FFmpeg now also names "video_size" and "pixel_format" as codec options that no decoder
  // takes: those still reach the demuxer, which reads them.
  if (!decoderTakesIt) {
    // Reached both for names the codec class lacks and for codec options no decoder reads; a name
    // found in both places is recorded in both lists.
    if (const AVOption* f = av_opt_find(&formatClass, name.c_str(), nullptr, 0, kSearch)) {
      o.formatOptions.push_back({name, value, f->type == AV_OPT_TYPE_FLAGS});
      found = f;
    }
  }
  // The scaler and resampler are asked only when neither the codec class nor the format class knew
  // the name.
  if (!found) {
    const AVClass* scalerClass = sws_get_class();
    if (av_opt_find(&scalerClass, name.c_str(), nullptr, 0, kSearch)) {
      // Allocated on first use and kept for later options in the same parse, so several scaler
      // options accumulate on one context.
      if (!objects.sws) objects.sws = sws_alloc_context();
      std::int64_t flags = 0;
      // Setting the option on a real context validates the value. Reading sws_flags back then
      // yields the combined flags of every scaler option so far, for example 0x10 after
      // "-sws_flags neighbor".
      if (!objects.sws || av_opt_set(objects.sws, name.c_str(), value.c_str(), 0) < 0 ||
          av_opt_get_int(objects.sws, "sws_flags", 0, &flags) < 0) {
        logLine(r, AV_LOG_ERROR, "Error setting option " + name + ".");
        return false;
      }
      o.scalerFlags = flags;
      return true;
    }
    const AVClass* resamplerClass = swr_get_class();
    if (av_opt_find(&resamplerClass, name.c_str(), nullptr, 0, kSearch)) {
      // Allocated on first use like the scaler context; setting the option only validates the
      // value, which is then kept as text.
      if (!objects.swr) objects.swr = swr_alloc();
      if (!objects.swr || av_opt_set(objects.swr, name.c_str(), value.c_str(), 0) < 0) {
        logLine(r, AV_LOG_ERROR, "Error setting option " + name + ".");
        return false;
      }
      o.resamplerOptions.push_back({name, value, false});
      return true;
    }
  }
  // Here found means the codec or format layer took the name. When every lookup failed, the
  // unrecognized error is logged, and the caller adds a "Failed to set value" line.
  if (found) return true;
  logLine(r, AV_LOG_ERROR, "Unrecognized option '" + name + "'");
  return false;
}

}  // namespace

// Builds the vector the parser expects: (5000, path) yields "-cache 5000", which parses to a queue
// limit of 5,120,000 bytes.
std::vector<std::string> playerArguments(int cacheKilobytes, const std::string& path) {
  return {"sdl_app", "-cache", std::to_string(cacheKilobytes), path};
}

OptionsResult parsePlayerOptions(const std::vector<std::string>& argv) {
  OptionsResult r;
  PlayerOptions& o = r.options;
  LayerObjects objects;
  // Static, so the table is built once per process; an Int kind is range-checked before the name
  // chain runs.
  static const std::map<std::string, Kind> kinds = {
      {"cache", Kind::Int},      {"x", Kind::Int},         {"y", Kind::Int},
      {"s", Kind::Text},         {"fs", Kind::Flag},       {"an", Kind::Flag},
      {"vn", Kind::Flag},        {"ast", Kind::Int},       {"vst", Kind::Int},
      {"sst", Kind::Int},        {"ss", Kind::Text},       {"t", Kind::Text},
      {"bytes", Kind::Int},      {"nodisp", Kind::Flag},   {"f", Kind::Text},
      {"pix_fmt", Kind::Text},   {"stats", Kind::Flag},    {"bug", Kind::Int},
      {"fast", Kind::Flag},      {"genpts", Kind::Flag},   {"drp", Kind::Int},
      {"lowres", Kind::Int},     {"skiploop", Kind::Int},  {"skipframe", Kind::Int},
      {"skipidct", Kind::Int},   {"idct", Kind::Int},      {"ec", Kind::Int},
      {"sync", Kind::Text},      {"autoexit", Kind::Flag}, {"exitonkeydown", Kind::Flag},
      {"exitonmousedown", Kind::Flag}, {"loop", Kind::Int}, {"framedrop", Kind::Flag},
      {"window_title", Kind::Text}, {"rdftspeed", Kind::Int}, {"showmode", Kind::Text},
      {"i", Kind::Text},         {"codec:a", Kind::Text},  {"codec:v", Kind::Text},
      {"codec:s", Kind::Text},   {"acodec", Kind::Text},   {"vcodec", Kind::Text},
      {"scodec", Kind::Text},
  };
  // Index 0 is the program name and is skipped.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    // A word without a leading '-', or a lone "-", is positional. Only the first such word becomes
    // the input, and "-" becomes FFmpeg's "pipe:".
    if (arg.size() < 2 || arg[0] != '-') {
      if (o.input.empty()) o.input = arg == "-" ? "pipe:" : arg;
      continue;
    }
    std::string name = arg.substr(1);
    auto it = kinds.find(name);
    // The catch-all takes an argument like the options it stands for.
    bool takesValue = it == kinds.end() || it->second != Kind::Flag;
    std::string value;
    long long n = 0;
    if (takesValue) {
      // A value-taking option as the last word returns with ok false.
      if (i + 1 >= argv.size()) {
        logLine(r, AV_LOG_ERROR, "Missing argument for option '" + name + "'");
        return r;
      }
      value = argv[++i];
    }
    // Logs the second error line and hands back the result as it stands, with ok still false.
    auto failed = [&] {
      logLine(r, AV_LOG_ERROR, "Failed to set value '" + value + "' for option '" + name + "'");
      return r;
    };
    if (it == kinds.end()) {
      if (!defaultOption(name, value, o, r, objects)) return failed();
      continue;
    }
    if (it->second == Kind::Int) {
      // cache, x and y must be at least 1, so "-cache 0" fails; other integers take any int value.
      long long lo = name == "cache" || name == "x" || name == "y" ? 1 : INT_MIN;
      if (!parseInt(value, lo, INT_MAX, n)) return failed();
    }
    bool bad = false;
    // The deprecated spellings log a warning and then run through the catch-all under FFmpeg's
    // current names.
    if (name == "s" || name == "pix_fmt") {
      bool size = name == "s";
      logLine(r, AV_LOG_WARNING, size ? "Option -s is deprecated, use -video_size."
                                      : "Option -pix_fmt is deprecated, use -pixel_format.");
      bad = !defaultOption(size ? "video_size" : "pixel_format", value, o, r, objects);
    } else if (name == "cache") o.maxQueueBytes = static_cast<std::int64_t>(n) * 1024;  // 64-bit
    else if (name == "an") o.audioDisabled = true;
    else if (name == "vn") o.videoDisabled = true;
    else if (name == "nodisp") o.noDisplay = true;
    else if (name == "ast") o.wantedAudio = static_cast<int>(n);
    else if (name == "vst") o.wantedVideo = static_cast<int>(n);
    else if (name == "sst") o.wantedSubtitle = static_cast<int>(n);
    else if (name == "ss") bad = !parseSeconds(value, o.startTime);
    else if (name == "t") bad = !parseSeconds(value, o.duration);
    else if (name == "bytes") o.seekByBytes = static_cast<int>(n);
    else if (name == "f") o.forcedFormat = value;
    else if (name == "stats") o.stats = true;
    else if (name == "bug") o.bug = static_cast<int>(n);
    else if (name == "fast") o.fast = true;
    else if (name == "genpts") o.genpts = true;
    else if (name == "drp") o.decoderReorderPts = static_cast<int>(n);
    else if (name == "lowres") o.lowres = static_cast<int>(n);
    else if (name == "skiploop") o.skipLoopFilter = static_cast<int>(n);
    else if (name == "skipframe") o.skipFrame = static_cast<int>(n);
    else if (name == "skipidct") o.skipIdct = static_cast<int>(n);
    else if (name == "idct") o.idct = static_cast<int>(n);
    else if (name == "ec") o.errorConcealment = static_cast<int>(n);
    else if (name == "autoexit") o.autoexit = true;
    else if (name == "loop") o.loop = static_cast<int>(n);
    else if (name == "framedrop") o.framedrop = 1;
    else if (name == "rdftspeed") o.rdftspeed = static_cast<int>(n);
    else if (name == "sync") {
      // Maps the names to 0, 1 and 2; any other value, such as "wall", fails the option.
      if (value == "audio") o.syncType = 0;
      else if (value == "video") o.syncType = 1;
      else if (value == "ext") o.syncType = 2;
      else bad = true;
    } else if (name == "showmode") {
      // Takes a name, or a number from 0 to 2 read through parseInt into n.
      if (value == "video") o.showMode = 0;
      else if (value == "waves") o.showMode = 1;
      else if (value == "rdft") o.showMode = 2;
      else if (parseInt(value, 0, 2, n)) o.showMode = static_cast<int>(n);
      else bad = true;
    } else if (name == "codec:a" || name == "acodec") o.audioCodec = value;
    else if (name == "codec:v" || name == "vcodec") o.videoCodec = value;
    else if (name == "codec:s" || name == "scodec") o.subtitleCodec = value;
    if (bad) return failed();
  }
  // Reached only when every argument parsed, so ok true means the whole vector was accepted.
  r.ok = true;
  return r;
}

}  // namespace ovd
