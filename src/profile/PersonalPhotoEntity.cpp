/*
 * Turns one element of the photo-list reply into a photo record. Each listed key's text is copied
 * into its field, and absent keys leave the defaults. The cache path is then derived from the
 * image contsign, and the picture is marked as not present without checking the file.
 */
#include "profile/PersonalPhotoEntity.h"

#include "common/FileOperation.h"
#include "model/EntityText.h"

std::shared_ptr<PersonalPhotoEntity> PersonalPhotoEntity::init() {
  return std::shared_ptr<PersonalPhotoEntity>(new PersonalPhotoEntity());
}

std::shared_ptr<PersonalPhotoEntity> PersonalPhotoEntity::generateEntityWith(const pf::Value& photo) {
  auto e = init();
  // A key the reply lacks keeps the record's default: a missing size or voice length stays "0".
  auto take = [&](std::string& field, std::string_view key) {
    if (auto text = EntityText::read(photo, key)) field = *text;
  };
  take(e->mid, "mid");
  take(e->uid, "uid");
  take(e->voiceContsign, "voice_contsign");
  take(e->voiceDur, "voice_dur");
  take(e->width, "width");
  take(e->height, "height");
  take(e->imageContsign, "image_contsign");
  take(e->content, "content");
  take(e->createTime, "create_time");
  take(e->district, "district");
  take(e->voting, "incurrentts");
  // Derived whether or not "image_contsign" was in the reply.
  e->imagePath = FileOperation::getImagePath_folderType(e->imageContsign, 2);
  e->isImageExist = false;
  return e;
}
