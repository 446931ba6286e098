#include "feeds/StarEntity.h"

#include "model/EntityText.h"
#include "net/Command.h"
#include "platform/core/value.h"

std::shared_ptr<StarEntity> StarEntity::init() { return std::shared_ptr<StarEntity>(new StarEntity()); }

void StarEntity::materialization_roleDic_withSize(const pf::Value& user, const pf::Value& roleDic,
                                                  const std::string& size) {
  materialization(user);
  // The picture path does not depend on the role table: a reply without one still finds the
  // pictures already cached.
  filePath = Command::getFilePathForPhoto_imageSize(head, size);
  if (roleDic.isDict()) roleText = EntityText::textRule(EntityText::readOr(roleDic, role));
}
