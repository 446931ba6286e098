#include "feeds/CommonEntity.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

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

std::shared_ptr<pf::Image> renderLine(const std::vector<std::string>& runs, const std::string& time,
                                      const std::shared_ptr<EmojiLookup>& emoji) {
  pf::Canvas canvas(pf::Size{CommonEntity::kLineWidth, CommonEntity::kLineHeight}, lineScale());
  if (!canvas.ok()) return nullptr;
  const pf::Font font12 = pf::Font::system(12);
  pf::ParagraphStyle oneLine;
  oneLine.lineBreakMode = pf::LineBreakMode::Clip;
  oneLine.numberOfLines = 1;

  double x = 0;
  for (const std::string& run : runs) {
    std::string imageName = emoji ? emoji->getExpressionImageFromName(run) : std::string();
    if (!imageName.empty()) {
      if (x + kEmojiSide >= kTextLimit) break;
      if (auto picture = emoji->expressionImage(imageName))
        canvas.drawImage(*picture, pf::Rect(x, 3, kEmojiSide, kEmojiSide));
      x += kEmojiSide;
    } else if (!run.empty()) {
      if (x + kEmojiSide >= kTextLimit) break;
      pf::Size size = pf::measureText(run, font12, pf::Size{kTextLimit, 20}, oneLine);
      double width = size.width;
      if (x + kEmojiSide + width >= kTextLimit) width = kTextLimit - kEmojiSide - x;
      pf::Rect box(x, 3, width, size.height);
      canvas.save();
      canvas.clipToRect(box);
      canvas.drawText(run, box, font12, pf::Color::black(), oneLine);
      canvas.restore();
      x += width;
    }
  }
  if (x + kEmojiSide >= kTextLimit) canvas.drawText("...", pf::Rect(x, 2, 20, 20), font12, pf::Color::black());
  canvas.drawText(time, pf::Rect(0, 22, 100, 18), pf::Font::system(11), pf::Color::fromRGBA(0.78, 0.78, 0.78, 1),
                  oneLine);
  return canvas.makeImage();
}

// The picture is a cache that is drawn again on the next load, so it needs no fsync (which cost
// more than drawing it); the rename still keeps a reader from ever seeing half a file.
bool writeCacheFile(const std::string& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool ok = ::close(fd) == 0 && done == bytes.size();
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

  auto image = renderLine(comments, createTime, expressionShare.lock());
  if (!image) return;
  std::string png = image->encodePNG();
  if (png.empty()) return;
  pf::files::makeDirs(std::filesystem::path(path).parent_path().string());
  if (!writeCacheFile(path, png)) return;
  FileOperation::addSkipBackupAttributeToFile(path);
  commentPath = path;
  currentRect = pf::Rect(8, heightOfCommon + 50 + kLineHeight * currentIndex, 305, kLineHeight);
}
