// The tour: the app walked over what exists on the demo server, one step a picture. Each step is
// a name, a driver call and the line it prints; the walks, one file an area, take the steps in
// the order of the table in Tour.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/Drive.h"

class KalimoraAppDelegate;
namespace pf {
class Image;
}

namespace tour {

class Tour {
 public:
  // `folder`: where each step's picture goes ("" for none); `stop`: a stop asked for (a signal)
  // ends the walk before its next tap.
  Tour(std::string folder, std::function<bool()> stop);
  // Its driver settles through it.
  Tour(const Tour&) = delete;
  Tour& operator=(const Tour&) = delete;

  // Until the app's requests are answered (or `limit` seconds pass), then a little longer so
  // animations and answers posted to the main loop finish.
  void settle(double limit = 8);
  // For a step whose result is a heads-up message: settles with the message left up for the
  // picture, and gives its text ("" when none came).
  std::string settleOnHeadsUp(double limit = 8);
  void step(const std::string& name, const std::string& what);
  // Every step's picture on contact sheets of twenty (tour-1.png, tour-2.png ...).
  void writeContactSheet();
  bool stopped() const { return stop_ && stop_(); }
  // The roads, settling as the tour does.
  const drive::Driver& driver() const { return driver_; }

 private:
  struct Shot {
    std::string name;
    std::shared_ptr<pf::Image> image;
  };
  std::string folder_;
  std::function<bool()> stop_;
  drive::Driver driver_;
  int count_ = 0;
  std::vector<Shot> shots_;
};

// The whole tour, from the launched app to the contact sheet.
void run(Tour& tour);

// The walks, in the files of their areas.
using App = std::shared_ptr<KalimoraAppDelegate>;
void signInTour(Tour& tour, const App& app);
void wallTour(Tour& tour, const App& app);
void rankTour(Tour& tour, const App& app);
void peopleTour(Tour& tour, const App& app);
void contestTour(Tour& tour, const App& app);
void followingTour(Tour& tour, const App& app);
void pictureActionsTour(Tour& tour, const App& app);
void detailTour(Tour& tour, const App& app);
void shareTour(Tour& tour, const App& app);
void messageCentreTour(Tour& tour, const App& app);
void chatTour(Tour& tour, const App& app);
void settingsTour(Tour& tour, const App& app);
void profileTour(Tour& tour, const App& app);
void myDetailTour(Tour& tour, const App& app);
void inviteTour(Tour& tour, const App& app);
void voiceTour(Tour& tour, const App& app);
void giftsTour(Tour& tour, const App& app);
void giftBuyTour(Tour& tour, const App& app);
void liveRoomTour(Tour& tour, const App& app);
void liveRoomMediaTour(Tour& tour, const App& app);
void liveVideoTour(Tour& tour, const App& app);

}  // namespace tour
