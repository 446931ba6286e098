#include "profile/PersonalPhotoEntity.h"

#include "common/FileOperation.h"
#include "model/EntityText.h"

std::shared_ptr<PersonalPhotoEntity> PersonalPhotoEntity::init() {
  return std::shared_ptr<PersonalPhotoEntity>(new PersonalPhotoEntity());
}

std::shared_ptr<PersonalPhotoEntity> PersonalPhotoEntity::generateEntityWith(const pf::Value& photo) {
  using EntityText::readOr;
  auto e = init();
  e->mid = readOr(photo, "mid");
  e->uid = readOr(photo, "uid");
  e->voiceContsign = readOr(photo, "voice_contsign");
  e->voiceDur = readOr(photo, "voice_dur");
  e->width = readOr(photo, "width");
  e->height = readOr(photo, "height");
  e->imageContsign = readOr(photo, "image_contsign");
  e->content = readOr(photo, "content");
  e->createTime = readOr(photo, "create_time");
  e->district = readOr(photo, "district");
  e->voting = readOr(photo, "incurrentts");
  e->imagePath = FileOperation::getImagePath_folderType(e->imageContsign, 2);
  e->isImageExist = false;
  return e;
}
