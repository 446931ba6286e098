// FlowEntity: one anchor of the anchors tab, a user record with the live state of the user's chat
// room and video room, the gifts received and the cache path of the tile picture.
//
// Built on the main thread by the anchors list from one user object of the batch reply. Flags
// read a value's text by the lenient flag rule; a missing, empty or "<null>" text gives the
// field's default (anchoRole has none: it stays unset).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "feeds/KLRankEntity.h"

class FlowEntity : public KLRankEntity {
 public:
  static std::shared_ptr<FlowEntity> init();

  void materialization_withSize(const pf::Value& user, const std::string& size);

  bool isEnale = false;      // the chat room is open
  bool online = false;       // the anchor is in the chat room
  bool isAudio = false;      // a chat-room anchor
  bool isVideo = false;      // a video anchor
  bool videoOnline = false;  // broadcasting now
  std::string watchCount = "0";
  std::string allWatch = "0";
  std::string videoLimit = "0";
  std::string diamondCount = "0";
  std::string flowerCount = "0";
  std::string level;
  std::optional<std::string> anchoRole;
  std::string roleText;
  std::string filePath;

 protected:
  FlowEntity() = default;
};
