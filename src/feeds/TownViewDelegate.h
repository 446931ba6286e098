// TownViewDelegate: what receives the city chosen in the city picker. The id and name are empty
// when no city was ever located and the user chose the located-city block.
#pragma once

#include <string>

class TownViewDelegate {
 public:
  virtual ~TownViewDelegate() = default;
  virtual void didSelectCity_cityName(const std::string& cityID, const std::string& cityName) = 0;
};
