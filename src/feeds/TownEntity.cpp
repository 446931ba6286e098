/*
 * Fills the city-picker records from the city-list reply. Each group dictionary gives its heading
 * and one CityEntity per element of its "item" array. Every value goes through textOf, so a
 * missing or "<null>" value becomes an empty string. currentCity_cityID builds the located-city
 * group by hand instead of from a reply.
 */
#include "feeds/TownEntity.h"

#include "model/EntityText.h"

namespace {

// A missing value, "" and "<null>" read as "".
std::string textOf(const pf::Value& obj, const char* key) {
  return EntityText::emptyOrNullOr(EntityText::readOr(obj, key), "");
}

}  // namespace

std::shared_ptr<CityEntity> CityEntity::init() { return std::shared_ptr<CityEntity>(new CityEntity()); }

void CityEntity::materializationForCity(const pf::Value& city) {
  // A non-dictionary leaves both fields as they were, which on a fresh entity means empty.
  if (!city.isDict()) return;
  cityID = textOf(city, "pid");
  cityName = textOf(city, "name");
}

std::shared_ptr<TownEntity> TownEntity::init() { return std::shared_ptr<TownEntity>(new TownEntity()); }

bool TownEntity::materialization(const pf::Value& group) {
  if (group.isDict()) {
    category = textOf(group, "name");
    pf::Value items = group.get("item");
    if (items.isArray())
      for (const auto& item : items.items()) {
        // Every element makes a city, even a non-dictionary one, which then has an empty id and
        // name but still makes the group count as holding a city.
        auto city = CityEntity::init();
        city->materializationForCity(item);
        listCity.push_back(std::move(city));
      }
  }
  // Answers from everything held, so cities appended by an earlier call also count.
  return !listCity.empty();
}

void TownEntity::currentCity_cityID(const std::string& name, const std::string& cityID) {
  category = "当前定位城市";
  auto city = CityEntity::init();
  city->cityID = cityID;
  city->cityName = name;
  listCity.push_back(std::move(city));
}
