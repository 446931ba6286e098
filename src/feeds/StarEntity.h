// StarEntity: one star of the stars grid, a person record with the text of the star's role and
// the local cache path of the star's square picture, both worked out once when the reply is read.
// Built and read on the main thread.
#pragma once

#include <memory>
#include <string>

#include "feeds/KLRankEntity.h"

class StarEntity : public KLRankEntity {
 public:
  static std::shared_ptr<StarEntity> init();
  // The person from `user`; the picture's cache path for `size`; the role's text from the
  // reply's role table (empty when the table is not an object or has no usable entry).
  void materialization_roleDic_withSize(const pf::Value& user, const pf::Value& roleDic, const std::string& size);

  std::string roleText;
  std::string filePath;

 protected:
  StarEntity() = default;
};
