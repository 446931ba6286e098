#include "feeds/CommonEntity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "app/AppImages.h"
#include "common/FileOperation.h"
#include "model/EmojiLookup.h"
#include "model/EntityText.h"
#include "net/Command.h"
#include "platform/core/files.h"
#include "platform/core/value.h"
#include "platform/device/device_info.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"
#include "platform/gfx/text.h"

namespace {

constexpr double kEmojiSide = 20;
constexpr double kTextLimit = CommonEntity::kLineWidth;  // the pen stops 20 points before it

// The screen's pixel scale, from the device facts (readable off the main thread).
double lineScale() {
  double scale = pf::device::deviceFacts().screenScale;
  return scale >= 1 && scale <= 4 ? scale : 2;
}

// One run of a line: its text, and the emoji picture it stands for (empty for plain text).
struct Run {
  std::string text;
  std::string emoji;
};

// An emoji's picture, read and decoded once per thread for the lookup in use (a page repeats a
// few emoji over and over) rather than for every line.
std::shared_ptr<pf::Image> emojiPicture(const std::shared_ptr<EmojiLookup>& lookup, const std::string& file) {
  if (!lookup) return nullptr;
  thread_local std::weak_ptr<EmojiLookup> owner;
  thread_local std::unordered_map<std::string, std::shared_ptr<pf::Image>> pictures;
  if (owner.lock() != lookup) {
    pictures.clear();
    owner = lookup;
  }
  auto found = pictures.find(file);
  if (found != pictures.end()) return found->second;
  auto picture = lookup->expressionImage(file);
  if (!picture) return nullptr;
  if (pictures.size() >= 64) pictures.clear();
  pictures.emplace(file, picture);
  return picture;
}

std::shared_ptr<pf::Image> renderLine(const std::vector<Run>& runs, const std::string& time, double scale,
                                      const std::shared_ptr<EmojiLookup>& emoji) {
  // One canvas per thread, cleared for each line: a fresh one is a fifth of a megabyte of new
  // memory a line, and in a young process every page of it is a fault.
  thread_local std::unique_ptr<pf::Canvas> kept;
  if (!kept || kept->scale() != scale) {
    kept = std::make_unique<pf::Canvas>(pf::Size{CommonEntity::kLineWidth, CommonEntity::kLineHeight}, scale);
  } else {
    kept->clear();
  }
  pf::Canvas& canvas = *kept;
  if (!canvas.ok()) return nullptr;
  const pf::Font font12 = pf::Font::system(12);
  pf::ParagraphStyle oneLine;
  oneLine.lineBreakMode = pf::LineBreakMode::Clip;
  oneLine.numberOfLines = 1;

  double x = 0;
  for (const Run& run : runs) {
    if (!run.emoji.empty()) {
      if (x + kEmojiSide >= kTextLimit) break;
      if (auto picture = emojiPicture(emoji, run.emoji))
        canvas.drawImage(*picture, pf::Rect(x, 3, kEmojiSide, kEmojiSide));
      x += kEmojiSide;
    } else if (!run.text.empty()) {
      if (x + kEmojiSide >= kTextLimit) break;
      // One layout both measures the run and draws it (laying text out is most of the text's cost).
      pf::AttributedText text{run.text};
      text.setDefaultFont(font12);
      text.setDefaultColor(pf::Color::black());
      text.setParagraphStyle(oneLine);
      const auto layout = pf::TextLayout::create(text, kTextLimit, 20);
      const pf::Size size = layout->fittingSize();
      double width = std::min(size.width, kTextLimit);
      if (x + kEmojiSide + width >= kTextLimit) width = kTextLimit - kEmojiSide - x;
      pf::Rect box(x, 3, width, size.height);
      canvas.save();
      canvas.clipToRect(box);
      canvas.drawTextLayout(*layout, box.origin);
      canvas.restore();
      x += width;
    }
  }
  if (x + kEmojiSide >= kTextLimit) canvas.drawText("...", pf::Rect(x, 2, 20, 20), font12, pf::Color::black());
  // The time below: a page holds few different ones ("3小时前"), so each thread keeps their
  // layouts (immutable) instead of laying the same text out again for every line.
  thread_local std::unordered_map<std::string, std::shared_ptr<pf::TextLayout>> timeLayouts;
  if (!time.empty()) {
    auto found = timeLayouts.find(time);
    if (found == timeLayouts.end()) {
      if (timeLayouts.size() >= 64) timeLayouts.clear();
      pf::AttributedText text{time};
      text.setDefaultFont(pf::Font::system(11));
      text.setDefaultColor(pf::Color::fromRGBA(0.78, 0.78, 0.78, 1));
      text.setParagraphStyle(oneLine);
      found = timeLayouts.emplace(time, pf::TextLayout::create(text, 100, 18)).first;
    }
    canvas.drawTextLayout(*found->second, pf::Point{0, 22});
  }
  return canvas.makeImage();
}

// A line's picture carries what it was drawn from in a private PNG chunk ("klLN", ancillary, not
// safe to copy) right after the header: a 64-bit digest of the drawing's inputs and the file's
// whole length. A file whose chunk matches needs no drawing; one cut short or drawn from other
// inputs (the relative time moved on, another text, scale or drawing version) is drawn again.
constexpr std::uint64_t kDrawingVersion = 1;
constexpr std::size_t kHeaderEnd = 8 + 25;                 // signature, then the IHDR chunk
constexpr std::size_t kChunkSize = 4 + 4 + 8 + 4 + 4;      // length, type, digest, file length, CRC

std::uint64_t inputsDigest(const std::vector<Run>& runs, const std::string& time, double scale) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  auto mix = [&h](std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  };
  auto field = [&mix](std::string_view bytes) {
    mix(std::to_string(bytes.size()));
    mix(":");
    mix(bytes);
  };
  field(std::to_string(kDrawingVersion));
  field(std::to_string(scale));
  field(time);
  for (const Run& run : runs) {
    field(run.text);
    field(run.emoji);
  }
  return h;
}

void putBig(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string inputsChunk(std::uint64_t digest, std::size_t fileLength) {
  std::string chunk;
  putBig(chunk, 12, 4);
  chunk += "klLN";
  putBig(chunk, digest, 8);
  putBig(chunk, fileLength, 4);
  const auto* typeAndData = reinterpret_cast<const Bytef*>(chunk.data() + 4);
  putBig(chunk, ::crc32(::crc32(0, nullptr, 0), typeAndData, 4 + 12), 4);
  return chunk;
}

// The encoded picture with the chunk after its header; empty when it is not a PNG as written.
std::string withInputsChunk(std::string png, std::uint64_t digest) {
  static constexpr char kHeader[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
  if (png.size() < kHeaderEnd || png.compare(0, 16, kHeader, 16) != 0) return {};
  png.insert(kHeaderEnd, inputsChunk(digest, png.size() + kChunkSize));
  return png;
}

// True when the file at `path` is whole and was drawn from these inputs. `absent` says there was
// no file at all (nothing to remove before writing).
bool drawnFrom(const std::string& path, std::uint64_t digest, bool& absent) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  absent = fd < 0 && errno == ENOENT;
  if (fd < 0) return false;
  char head[kHeaderEnd + kChunkSize];
  struct stat st {};
  ssize_t n = ::pread(fd, head, sizeof head, 0);
  bool whole = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof head) || !whole || st.st_size < static_cast<off_t>(sizeof head)) return false;
  const std::string expected = inputsChunk(digest, static_cast<std::size_t>(st.st_size));
  return std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 &&
         std::memcmp(head + kHeaderEnd, expected.data(), kChunkSize) == 0;
}

// The picture is a cache that is drawn again on the next load, so it needs no fsync (which cost
// more than drawing it); the rename still keeps a reader from ever seeing half a file. The folder
// is made only when the file cannot be created without it (first use, or a cleared cache). The
// cache's skip-backup mark is set through the open file, which the rename keeps.
bool writeCacheFile(const std::string& path, const std::string& bytes, bool replacing) {
  static std::atomic<unsigned> counter{0};
  std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  int fd = ::open(tmp.c_str(), kFlags, 0644);
  if (fd < 0 && errno == ENOENT && pf::files::makeDirs(std::filesystem::path(path).parent_path().string()))
    fd = ::open(tmp.c_str(), kFlags, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const char one = 1;
  (void)::fsetxattr(fd, FileOperation::kSkipBackupAttribute, &one, 1, 0);  // refused on some file systems
  bool ok = ::close(fd) == 0 && done == bytes.size();
  // A rename over an existing file makes ext4 write the new one out at once (its guard for
  // programs that skip fsync), many times the cost of the line: the old picture goes first.
  if (ok && replacing) ::unlink(path.c_str());
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<CommonEntity> CommonEntity::create() {
  auto e = std::shared_ptr<CommonEntity>(new CommonEntity());
  e->expressionShare = EmojiLookup::shared();
  return e;
}

bool CommonEntity::isSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (name == "-1" || name == "<null>" || name == "<N/A>") return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

void CommonEntity::materialization_currentIndex_currentHeight(const pf::Value& reply, int index, double height) {
  using namespace EntityText;
  if (!reply.isDict()) return;
  nickName = emptyOrNullOr(readOr(reply, "nick_name"), "");
  // The nickname and the text are cleaned before they are joined, so neither "<null>" nor
  // "<N/A>" ever shows inside the line.
  std::string text = textRule(readOr(reply, "content"));
  content = text.empty() ? std::string() : textRule(nickName) + ": " + text;
  createTime = apartDate(readOr(reply, "create_time"));
  mid = emptyOr(readOr(reply, "mid"), "-1");
  rid = emptyOr(readOr(reply, "rid"), "-1");
  title = readOr(reply, "title");
  toNickName = readOr(reply, "to_nick_name");
  toUid = emptyOr(readOr(reply, "touid"), "-1");
  uid = emptyOr(readOr(reply, "uid"), "-1");
  head = emptyOr(readOr(reply, "head"), "0,0");
  imageSize = "b50_50";
  imagePath = Command::getFilePathForPhoto_imageSize(head, imageSize);
  currentIndex = index;
  heightOfCommon = height;
  assembleMessageAtIndex(content);
}

void CommonEntity::getImageRange_withArray(std::string_view text, std::vector<std::string>& list) {
  while (!text.empty()) {
    std::size_t open = text.find('[');
    std::size_t close = open == std::string_view::npos ? open : text.find(']', open);
    if (close == std::string_view::npos) {
      list.emplace_back(text);
      return;
    }
    if (open > 0) list.emplace_back(text.substr(0, open));
    list.emplace_back(text.substr(open, close - open + 1));
    text.remove_prefix(close + 1);
  }
}

void CommonEntity::assembleMessageAtIndex(const std::string& text) {
  comments.clear();
  getImageRange_withArray(text, comments);
  if (comments.empty()) return;
  // The rid comes from the server and names a file: a bad one gets no picture.
  if (!isSafeFileName(rid)) return;
  std::string path = FileOperation::getImagePath_folderType(rid, FolderTypeCache);
  if (path.empty()) return;

  const std::shared_ptr<EmojiLookup> emoji = expressionShare.lock();
  std::vector<Run> runs;
  runs.reserve(comments.size());
  for (const std::string& run : comments)
    runs.push_back({run, emoji ? emoji->getExpressionImageFromName(run) : std::string()});
  const double scale = lineScale();
  const std::uint64_t digest = inputsDigest(runs, createTime, scale);

  // The same comment on the next load or page: its picture is already there.
  bool absent = false;
  if (!drawnFrom(path, digest, absent)) {
    auto image = renderLine(runs, createTime, scale, emoji);
    if (!image) return;
    std::string png = withInputsChunk(image->encodePNG(), digest);
    if (png.empty()) return;
    // Kept in memory first, so a row never reads the file while it is being replaced.
    AppImages::drawnCache().put(path, image);
    if (!writeCacheFile(path, png, !absent)) {
      AppImages::drawnCache().put(path, nullptr);
      return;
    }
  }
  commentPath = path;
  currentRect = pf::Rect(8, heightOfCommon + 50 + kLineHeight * currentIndex, 305, kLineHeight);
}

std::shared_ptr<const pf::Image> CommonEntity::linePicture() const { return AppImages::drawnFile(commentPath); }
