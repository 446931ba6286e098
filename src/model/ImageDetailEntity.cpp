/*
 * Builds and archives ImageDetailEntity records. imageDetailEntityWithPictureWallEntity copies a
 * wall picture's fields across under the picture page's names; fields the wall lacks keep their
 * defaults. Archiving walks three tables of member pointers and "pic_"-prefixed keys: texts are
 * stored as they are, pictures as PNG bytes with a sibling ".scale" number, flags as booleans.
 * initWithCoder walks the same tables, so both directions stay in step. Registration runs once
 * during static initialisation.
 */
#include "model/ImageDetailEntity.h"

#include <mutex>

#include "feeds/PictureWallEntity.h"
#include "model/EntityText.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"

namespace {

using Text = std::string ImageDetailEntity::*;
using Picture = std::shared_ptr<pf::Image> ImageDetailEntity::*;
using Flag = bool ImageDetailEntity::*;

// Both encode and initWithCoder walk this table, so a new text field needs only a row here.
const struct {
  Text field;
  const char* key;
} kTexts[] = {
    {&ImageDetailEntity::uid, "pic_uid"},
    {&ImageDetailEntity::username, "pic_username"},
    {&ImageDetailEntity::nickname, "pic_nickname"},
    {&ImageDetailEntity::visitorCount, "pic_visitorCount"},
    {&ImageDetailEntity::kissCount, "pic_kissCount"},
    {&ImageDetailEntity::commentCount, "pic_commentCount"},
    {&ImageDetailEntity::width, "pic_width"},
    {&ImageDetailEntity::height, "pic_height"},
    {&ImageDetailEntity::pictureId, "pic_pictureId"},
    {&ImageDetailEntity::portraitId, "pic_portraitId"},
    {&ImageDetailEntity::audioId, "pic_audioId"},
    {&ImageDetailEntity::audioLendth, "pic_audioLendth"},
    {&ImageDetailEntity::sign, "pic_sign"},
    {&ImageDetailEntity::createTime, "pic_createTime"},
    {&ImageDetailEntity::mid, "pic_mid"},
    {&ImageDetailEntity::rankTitle, "pic_rankTitle"},
    {&ImageDetailEntity::location, "pic_location"},
};

const struct {
  Picture field;
  const char* key;
} kPictures[] = {
    {&ImageDetailEntity::imagePicture, "pic_imagePicture"},
    {&ImageDetailEntity::imagePortrait, "pic_imagePortrait"},
    {&ImageDetailEntity::imageTitle, "pic_imageTitle"},
};

const struct {
  Flag field;
  const char* key;
} kFlags[] = {
    {&ImageDetailEntity::showAudio, "pic_showAudio"},
    {&ImageDetailEntity::giftEnable, "pic_giftEnable"},
};

// Runs registration while statics are initialised; create names kRegistered so the variable stays
// in use.
const bool kRegistered = (ImageDetailEntity::registerArchiving(), true);

}  // namespace

std::shared_ptr<ImageDetailEntity> ImageDetailEntity::create() {
  (void)kRegistered;
  return std::shared_ptr<ImageDetailEntity>(new ImageDetailEntity());
}

std::shared_ptr<ImageDetailEntity> ImageDetailEntity::imageDetailEntityWithPictureWallEntity(
    const PictureWallEntity& wall) {
  // username, rankTitle, location, imageTitle and giftEnable are not set from the wall and keep
  // their defaults.
  auto e = create();
  e->uid = wall.userID;
  e->nickname = wall.selfUser;
  e->visitorCount = wall.viewed;
  e->kissCount = wall.kissCount;
  e->commentCount = wall.replyCount;
  e->width = wall.weightOfImage;
  e->height = wall.hightOfImage;
  e->pictureId = wall.enlargeID;
  e->imagePicture = wall.enlarge;
  e->portraitId = wall.thumbnailID;
  e->imagePortrait = wall.thumbnail;
  e->showAudio = wall.audio;
  e->audioId = wall.Voice_Sign;
  e->audioLendth = wall.Voice_Dur;
  e->sign = wall.message_Cont;
  e->createTime = wall.preTime;
  e->mid = wall.pictureID;
  return e;
}

void ImageDetailEntity::registerArchiving() {
  static std::once_flag once;
  std::call_once(once, [] {
    pf::archive::registerClass(kArchiveClassName, [](const pf::Value& keyed) -> std::shared_ptr<pf::Archivable> {
      return initWithCoder(keyed);
    });
  });
}

void ImageDetailEntity::encode(pf::Value& keyed) const {
  for (const auto& t : kTexts) keyed.set(t.key, this->*t.field);
  // A picture that is null, or whose upright() or PNG encoding gives nothing, writes no key;
  // decoding then leaves that field null.
  for (const auto& p : kPictures) {
    const auto& image = this->*p.field;
    if (!image) continue;
    auto upright = image->upright();
    std::string png = upright ? upright->encodePNG() : std::string();
    if (png.empty()) continue;
    keyed.set(p.key, pf::Bytes(png.begin(), png.end()));
    // PNG keeps no point scale; it travels beside the bytes.
    keyed.set(std::string(p.key) + ".scale", image->scale());
  }
  for (const auto& f : kFlags) keyed.set(f.key, this->*f.field);
}

std::shared_ptr<ImageDetailEntity> ImageDetailEntity::initWithCoder(const pf::Value& keyed) {
  auto e = create();
  for (const auto& t : kTexts)
    if (keyed.has(t.key)) (*e).*t.field = EntityText::archivedText(keyed, t.key);
  for (const auto& p : kPictures) {
    pf::Value v = keyed.get(p.key);
    if (!v.isBytes() || v.bytes().empty()) continue;
    pf::DecodeOptions options;
    double scale = keyed.get(std::string(p.key) + ".scale").asReal();
    // Only a scale in (0, 4] is passed to the decoder: 2 is applied, while 0 or 10 leaves the
    // options' default.
    if (scale > 0 && scale <= 4) options.scale = scale;
    (*e).*p.field = pf::Image::decode(v.bytes(), options);
  }
  // Flags are not checked with has; a missing flag reads as false, which matches the default.
  for (const auto& f : kFlags) (*e).*f.field = EntityText::archivedBool(keyed, f.key);
  return e;
}
