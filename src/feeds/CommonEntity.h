// CommonEntity: one comment shown under a wall picture. Filling it also renders its whole comment
// line (nickname and text with emoji pictures, then the relative time) into a 260 × 41-point PNG
// in the cache folder, named by the comment's rid, so the wall's rows only place ready pictures.
// A file already drawn from the same inputs (text, emoji, time text, scale) is not drawn again;
// a line drawn is also kept in the memory cache of drawn pictures (AppImages::drawnCache).
//
// Threads: filled and rendered on the network thread that parses the wall reply, then handed to
// the main thread and only read there. Rendering uses an off-screen canvas, the server-corrected
// clock, the device facts (screen scale), the shared emoji lookup and the cache folder, all safe
// off the main thread; it touches no view, screen or run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/BaseEntity.h"
#include "platform/core/value_fwd.h"
#include "platform/gfx/geometry.h"

namespace pf {
class Image;
}
class EmojiLookup;

class CommonEntity : public BaseEntity {
 public:
  // The comment-line picture, in points.
  static constexpr double kLineWidth = 260;
  static constexpr double kLineHeight = 41;

  static std::shared_ptr<CommonEntity> create();

  // Fills the fields from one reply object, keeps index and height, then renders the line.
  // Does nothing when `reply` is not a dictionary.
  void materialization_currentIndex_currentHeight(const pf::Value& reply, int index, double height);
  // Appends the runs of `text` to `list`: plain text and "[name]" tokens, in order.
  static void getImageRange_withArray(std::string_view text, std::vector<std::string>& list);
  // Splits `text` into `comments`, renders the line picture, writes it under the rid's name in the
  // cache folder, and sets commentPath and currentRect. Nothing is rendered or written for a text
  // without runs, and no file is made for a rid that is not a safe file name. The file is left
  // as it is when it was drawn from the same inputs.
  void assembleMessageAtIndex(const std::string& text);
  // The line picture for a row: from memory when drawn or shown before, else read from
  // commentPath (and kept). nullptr without a picture.
  std::shared_ptr<const pf::Image> linePicture() const;

  // A server value may name a file only when it is a plain, real name: not empty, no path
  // separator, no "..", no NUL, not one of the placeholders "-1", "<null>" and "<N/A>" (those
  // would make different comments share one picture), at most 255 bytes.
  static bool isSafeFileName(std::string_view name);

  pf::Rect currentRect;
  std::string content;
  std::string createTime;
  std::string mid = "-1";
  std::string nickName;
  std::string rid = "-1";
  std::string title;
  std::string toNickName;
  std::string toUid = "-1";
  std::string uid = "-1";
  std::string head = "0,0";
  std::string imagePath;
  std::string imageSize = "b50_50";
  std::shared_ptr<pf::Image> headImage;
  std::shared_ptr<pf::Image> mapTextImage;
  std::string commentPath;
  int currentIndex = 0;
  std::weak_ptr<EmojiLookup> expressionShare;  // not owned
  double heightOfCommon = 20;
  std::vector<std::string> comments;

 protected:
  CommonEntity() = default;
};
