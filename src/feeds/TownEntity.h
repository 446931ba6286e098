// CityEntity and TownEntity: the city list of the city picker. A TownEntity is one group of the
// list (its heading and its cities), a CityEntity one city with the id the wall sends as its
// city. Plain records, filled on the main thread from the city-list reply.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/value.h"

class CityEntity {
 public:
  static std::shared_ptr<CityEntity> init();
  // From one city object ("pid", "name"); anything but a dictionary changes nothing.
  void materializationForCity(const pf::Value& city);

  std::string cityID;
  std::string cityName;

 protected:
  CityEntity() = default;
};

class TownEntity {
 public:
  static std::shared_ptr<TownEntity> init();
  // From one group object ("name", "item"): the cities are appended to those held. Answers
  // whether the group holds a city afterwards.
  bool materialization(const pf::Value& group);
  // The one-city group of the located city.
  void currentCity_cityID(const std::string& name, const std::string& cityID);

  std::string category;
  std::vector<std::shared_ptr<CityEntity>> listCity;

 protected:
  TownEntity() = default;
};
