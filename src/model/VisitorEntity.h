// VisitorEntity: one visitor of a picture.
//
// Filled once by the thread that parses the reply, then handed to the main thread. Archivable
// under the class name "VisitorEntity".
#pragma once

#include <memory>
#include <string>

#include "platform/core/archive.h"
#include "platform/core/value_fwd.h"

class VisitorEntity : public pf::Archivable {
 public:
  static std::shared_ptr<VisitorEntity> create();
  // Anything that is not a dictionary reads as one without keys.
  static std::shared_ptr<VisitorEntity> visitorWithDictionary(const pf::Value& reply);

  static void registerArchiving();
  static constexpr const char* kArchiveClassName = "VisitorEntity";
  std::string archiveClassName() const override { return kArchiveClassName; }
  void encode(pf::Value& keyed) const override;
  static std::shared_ptr<VisitorEntity> initWithCoder(const pf::Value& keyed);

  std::string uid;
  std::string username;
  std::string nickname;
  std::string portraitId;
  std::string portraitUrl;
  std::string addtime;
  std::string mid;
  std::string portraitTitle;
  std::string role;
  bool isRealName = false;

 protected:
  VisitorEntity() = default;
};
