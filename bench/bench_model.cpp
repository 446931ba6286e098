// The wall reply into entities: a generated 1,000-picture reply (ids beyond 2^53, Chinese
// captions and names, voice clips, sizes of every shape) parsed with pf::json and filled into
// PictureWallEntity records with the header record, as the wall parser does on the network thread.
// Two shapes: pictures without comments (parsing and filling alone) and pictures with three recent
// comments each (every comment line also rendered and written as PNG). The reference is
// RapidJSON's own DOM parse of the same bytes.
#include <benchmark/benchmark.h>
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/document.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/AppImages.h"
#include "common/FileOperation.h"
#include "detail/KLEmoji.h"
#include "feeds/CommonEntity.h"
#include "feeds/PictureWallEntity.h"
#include "platform/core/app_home.h"
#include "platform/core/json.h"
#include "platform/core/value.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/gfx/text.h"

namespace {

// A temporary app home for the comment-line files, removed at exit.
struct TempHome {
  TempHome() {
    char dir[] = "/tmp/bench_model.XXXXXX";
    if (mkdtemp(dir)) path = dir;
    pf::AppHome::setRoot(path);
    FileOperation::creatFolderForImage();
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// Every benchmark resolves cache paths, so the home is set before any of them runs.
TempHome home;

std::string wallReply(bool withComments) {
  std::mt19937_64 rng(7);
  const char* words[] = {"今天", "天气", "很好", "照片", "声音", "朋友", "hello", "world", "[微笑]", "分享"};
  auto sentence = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += words[rng() % 10];
    return s;
  };
  std::string out = R"({"status":0,"pid":"110000","provincename":"北京","refresh_count":12,"data":[)";
  for (int i = 0; i < 1000; ++i) {
    if (i) out += ',';
    std::uint64_t mid = 9007199254740993ull + rng() % 1000000000000ull;
    int replies = withComments ? 3 : 0;
    out += R"({"mid":)" + std::to_string(mid) + R"(,"uid":)" + std::to_string(rng() % 100000000) +
           R"(,"nick_name":")" + sentence(2) + R"(","content":")" + sentence(10) +
           R"(","voice_dur":)" + std::to_string(rng() % 3) + R"(,"voice_contsign":")" +
           std::to_string(rng() % 100000) + "," + std::to_string(rng() % 100000) +
           R"(","create_time":"2024-03-0)" + std::to_string(1 + rng() % 9) + " 1" + std::to_string(rng() % 10) +
           R"(:2)" + std::to_string(rng() % 10) + R"(:00","head":")" + std::to_string(rng() % 1000000) +
           R"(,1","image_contsign":")" + std::to_string(rng() % 1000000) + R"(,2","width":)" +
           std::to_string(200 + rng() % 1200) + R"(,"height":)" + std::to_string(200 + rng() % 1200) +
           R"(,"district":"朝阳区","kiss_count":)" + std::to_string(rng() % 20000) +
           R"(,"is_realname":1,"pm_enable":1,"gift_enable":0,"gfdiamond_enabled":0,"is_anchor":0,)"
           R"("pmi_enable":1,"title":")" + std::to_string(rng() % 4) + R"(","ranking":")" +
           std::to_string(rng() % 500) + R"(","role":"0","reply_count":)" + std::to_string(replies) +
           R"(,"reply":[)";
    for (int r = 0; r < replies; ++r) {
      if (r) out += ',';
      out += R"({"rid":)" + std::to_string(i * 10 + r + 1) + R"(,"mid":)" + std::to_string(mid) +
             R"(,"uid":)" + std::to_string(rng() % 100000000) + R"(,"nick_name":")" + sentence(2) +
             R"(","content":")" + sentence(4 + static_cast<int>(rng() % 8)) +
             R"(","create_time":"2024-03-09 10:00:00","head":"1,1","title":"0"})";
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

void parseWall(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto reply = pf::json::parse(text);
    if (!reply.ok()) {
      state.SkipWithError("parse failed");
      break;
    }
    std::vector<std::shared_ptr<PictureWallEntity>> list;
    const pf::Value data = reply.value().get("data");
    list.reserve(data.size());
    for (const pf::Value& item : data.items()) {
      auto e = PictureWallEntity::create();
      e->materialization(item);
      list.push_back(std::move(e));
    }
    auto header = PictureWallEntity::create();
    header->materializationWithData(reply.value());
    benchmark::DoNotOptimize(list);
    benchmark::DoNotOptimize(header);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["pictures"] = 1000;
}

void BM_WallReplyToEntities(benchmark::State& state) {
  static const std::string text = wallReply(false);
  parseWall(state, text);
}
BENCHMARK(BM_WallReplyToEntities)->Unit(benchmark::kMillisecond);

void BM_WallReplyToEntitiesWithCommentLines(benchmark::State& state) {
  static const std::string text = wallReply(true);
  parseWall(state, text);
  state.counters["comment_lines"] = 3000;
}
BENCHMARK(BM_WallReplyToEntitiesWithCommentLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void rapidDom(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RapidJsonDomSameWallReply(benchmark::State& state) {
  static const std::string text = wallReply(false);
  rapidDom(state, text);
}
BENCHMARK(BM_RapidJsonDomSameWallReply)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDomSameWallReplyWithComments(benchmark::State& state) {
  static const std::string text = wallReply(true);
  rapidDom(state, text);
}
BENCHMARK(BM_RapidJsonDomSameWallReplyWithComments)->Unit(benchmark::kMillisecond);

// One comment line as the wall parser meets it: a nickname, Chinese and Latin text, a time.
constexpr const char* kLineText = "朋友hello: 今天天气很好, 分享一张照片 world";
constexpr const char* kLineTime = "3小时前";

// A comment never seen before: a new rid each time, so its line is drawn and written.
void BM_CommentLineDrawnNew(benchmark::State& state) {
  auto line = CommonEntity::create();
  line->createTime = kLineTime;
  static std::uint64_t n = 0;  // across repetitions too
  for (auto _ : state) {
    line->rid = "new" + std::to_string(n++);
    line->assembleMessageAtIndex(kLineText);
    if (line->commentPath.empty()) state.SkipWithError("no line written");
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CommentLineDrawnNew)->Unit(benchmark::kMicrosecond);

// The same with an emoji, as most lines of the demo wall are: a coloured picture.
void BM_CommentLineWithEmojiDrawnNew(benchmark::State& state) {
  if (KLEmoji::shared()->getExpressionImageFromName("[太阳]").empty()) {
    state.SkipWithError("no emoji table");
    return;
  }
  auto line = CommonEntity::create();
  line->createTime = kLineTime;
  static std::uint64_t n = 0;
  for (auto _ : state) {
    line->rid = "emoji" + std::to_string(n++);
    line->assembleMessageAtIndex("朋友hello: 这光线绝了[太阳] world");
    if (line->commentPath.empty()) state.SkipWithError("no line written");
  }
}
BENCHMARK(BM_CommentLineWithEmojiDrawnNew)->Unit(benchmark::kMicrosecond);

// The same comment again (the next launch, a refresh): its picture is already on disk.
void BM_CommentLineAlreadyOnDisk(benchmark::State& state) {
  auto line = CommonEntity::create();
  line->createTime = kLineTime;
  line->rid = "kept";
  line->assembleMessageAtIndex(kLineText);
  for (auto _ : state) {
    line->assembleMessageAtIndex(kLineText);
    if (line->commentPath.empty()) state.SkipWithError("no line");
  }
}
BENCHMARK(BM_CommentLineAlreadyOnDisk)->Unit(benchmark::kMicrosecond);

// A comment line drawn the way the entity draws one: its text, then its time below.
std::shared_ptr<const pf::Image> drawLine() {
  const pf::Font font12 = pf::Font::system(12);
  pf::ParagraphStyle oneLine;
  oneLine.lineBreakMode = pf::LineBreakMode::Clip;
  oneLine.numberOfLines = 1;
  pf::Canvas canvas(pf::Size{CommonEntity::kLineWidth, CommonEntity::kLineHeight}, 2);
  pf::Size size = pf::measureText(kLineText, font12, pf::Size{CommonEntity::kLineWidth, 20}, oneLine);
  canvas.drawText(kLineText, pf::Rect(0, 3, size.width, size.height), font12, pf::Color::black(), oneLine);
  canvas.drawText(kLineTime, pf::Rect(0, 22, 100, 18), pf::Font::system(11), pf::Color::fromRGBA(0.78, 0.78, 0.78, 1),
                  oneLine);
  return canvas.makeImage();
}

// The encoding step of a new line alone: its drawn picture made into PNG bytes.
void BM_CommentLinePictureEncode(benchmark::State& state) {
  auto image = drawLine();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string png = image->encodePNG();
    bytes = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CommentLinePictureEncode)->Unit(benchmark::kMicrosecond);

// Reference: the plain way to make such a picture, the same text drawn with the same calls on a
// canvas and saved by libpng's simplified writer with its defaults, one file each.
void BM_CommentLineReferencePlainDrawAndSave(benchmark::State& state) {
  const std::string dir = pf::AppHome::caches() + "/plain";
  std::filesystem::create_directories(dir);
  static std::uint64_t n = 0;
  for (auto _ : state) {
    auto image = drawLine();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image->pixelWidth());
    png.height = static_cast<png_uint_32>(image->pixelHeight());
    png.format = PNG_FORMAT_RGBA;
    const std::string path = dir + "/" + std::to_string(n++);
    if (!png_image_write_to_file(&png, path.c_str(), 0, image->pixels(), 0, nullptr))
      state.SkipWithError("not saved");
  }
}
BENCHMARK(BM_CommentLineReferencePlainDrawAndSave)->Unit(benchmark::kMicrosecond);

// A bundle picture asked for again, as every row fill does.
void BM_AppImagesNamedWarm(benchmark::State& state) {
  if (!AppImages::named("zq_icon_mailforpic.png")) state.SkipWithError("no bundle picture");
  for (auto _ : state) benchmark::DoNotOptimize(AppImages::named("zq_icon_mailforpic.png"));
}
BENCHMARK(BM_AppImagesNamedWarm)->Unit(benchmark::kMicrosecond);

// Reference: reading and decoding that picture's file, what each call did without the cache.
void BM_AppImagesReferenceLoadFile(benchmark::State& state) {
  const std::string path = pf::AppHome::pathForResource("zq_icon_mailforpic", "png");
  for (auto _ : state) benchmark::DoNotOptimize(pf::Image::load(path));
}
BENCHMARK(BM_AppImagesReferenceLoadFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
