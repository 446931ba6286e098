// MutableGiftEntity: how many gifts of each kind a user received, as the server sent each count
// (text or number, kept as text; empty when the reply had none for that kind).
#pragma once

#include <string>

class MutableGiftEntity {
 public:
  std::string countRose;
  std::string countDiamond;
  std::string countNecklace;
  std::string countCrown;
  std::string countCar;
  std::string countVilla;
};
