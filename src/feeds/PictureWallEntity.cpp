#include "feeds/PictureWallEntity.h"

#include "common/FileOperation.h"
#include "model/EntityText.h"
#include "net/Command.h"
#include "platform/core/value.h"

std::shared_ptr<PictureWallEntity> PictureWallEntity::create() {
  return std::shared_ptr<PictureWallEntity>(new PictureWallEntity());
}

void PictureWallEntity::materialization(const pf::Value& element) {
  using namespace EntityText;
  if (!element.isDict()) return;
  auto flag = [&](const char* key) { return boolValue(readOr(element, key)); };

  message_Cont = emptyOrNullOr(readOr(element, "content"), "");
  Voice_Dur = emptyOr(readOr(element, "voice_dur"), "0");
  Voice_Sign = emptyOr(readOr(element, "voice_contsign"), "0,0");
  audio = intValue(Voice_Dur) >= 1;
  // The clip id names a file; getImagePath refuses anything but a plain file name.
  voicePath = audio ? FileOperation::getImagePath_folderType(Voice_Sign, FolderTypeAudio) : std::string();

  selfUser = emptyOrNullOr(readOr(element, "nick_name"), "");
  userID = emptyOr(readOr(element, "uid"), "-1");
  pictureID = emptyOr(readOr(element, "mid"), "-1");
  district = emptyOrNullOr(readOr(element, "district"), "");
  realname = flag("is_realname");
  kissCount = emptyOr(readOr(element, "kiss_count"), "0");
  openPm = flag("pm_enable");
  haveGift = flag("gift_enable");
  haveDiamond = flag("gfdiamond_enabled");
  isAnchor = flag("is_anchor");
  pmi = flag("pmi_enable");

  preTime = readOr(element, "create_time");
  if (!preTime.empty()) createTime = apartDate(preTime);

  thumbnailID = emptyOr(readOr(element, "head"), "0,0");
  enlargeID = emptyOr(readOr(element, "image_contsign"), "0,0");
  weightOfImage = readOr(element, "width");
  hightOfImage = readOr(element, "height");

  const double w = doubleValue(weightOfImage);
  const double h = doubleValue(hightOfImage);
  thumbnailSize = "b60_60";
  thumbnailPath = Command::getFilePathForPhoto_imageSize(thumbnailID, thumbnailSize);
  if (w > h) {
    transverse = true;
    if (w < 300) {
      weightForImage = w;
      hightForImage = h;
    } else {
      weightForImage = 300;
      hightForImage = h * 300 / w;
    }
    enlargeSize = "w480";
  } else {
    transverse = false;
    if (h < 300) {
      weightForImage = w;
      hightForImage = h;
      enlargeSize = "w480";
    } else {
      weightForImage = 300;
      hightForImage = 300;
      pf::Rect square = Command::imageSquareSizeWithOriginWidth_height(w, h);
      double boxWidth = square.width();
      double boxHeight = boxWidth < 300 ? 300 : square.height();
      // One buffer for the six parts: tall pictures are half a page.
      enlargeSize.clear();
      enlargeSize.reserve(96);
      appendFormat(enlargeSize, "b%0.0f", boxWidth);
      appendFormat(enlargeSize, "_%0.0f", boxHeight);
      appendFormat(enlargeSize, "&cut_x=%f", square.x());
      appendFormat(enlargeSize, "&cut_y=%f", square.y());
      appendFormat(enlargeSize, "&cut_w=%f", boxWidth);
      appendFormat(enlargeSize, "&cut_h=%f", boxHeight);
    }
  }
  enlargePath = Command::getFilePathForPhoto_imageSize(enlargeID, enlargeSize);
  if (hightForImage <= 100) hightForImage = h + 100;

  replyCount = emptyOr(readOr(element, "reply_count"), "0");
  const std::int32_t n = intValue(replyCount);
  std::size_t lines = 0;
  if (n >= 1) {
    replyArray = std::make_shared<std::vector<std::shared_ptr<CommonEntity>>>();
    const pf::Value replies = element.get("reply");
    // Only the lines a row shows are built (each renders a picture file), one under the other: a
    // comment that gets no line (no text, no usable rid) takes no place.
    for (std::size_t i = 0; i < replies.items().size() && replyArray->size() < kMaxComments; ++i) {
      auto comment = CommonEntity::create();
      comment->materialization_currentIndex_currentHeight(replies.items()[i], static_cast<int>(replyArray->size()),
                                                          hightForImage);
      if (!comment->commentPath.empty()) replyArray->push_back(std::move(comment));
    }
    lines = replyArray->size();
  }
  // The card and its gap, a line for each comment drawn, and the show-all line for more than
  // three: the row is as tall as what it shows.
  hightForCell = hightForImage + 55 + CommonEntity::kLineHeight * static_cast<double>(lines) + (n > 3 ? kShowAllHeight : 0);

  title = emptyOr(readOr(element, "title"), "-1");
  ranking = emptyOr(readOr(element, "ranking"), "-1");
  role = emptyOr(readOr(element, "role"), "-1");
}

void PictureWallEntity::materializationWithData(const pf::Value& reply) {
  using namespace EntityText;
  if (!reply.isDict()) return;
  refreshCount = emptyOrNullOr(readOr(reply, "refresh_count"), "0");
  cityID = emptyOrNullOr(readOr(reply, "pid"), "");
  cityName = emptyOrNullOr(readOr(reply, "provincename"), "");
}
