// HomePageController: the first main screen of the main card. Four lists (rank, hall picture
// wall, live anchors, nearby) under a top tab bar with a moving underline; the first tab is the
// one the server's set-up value chooses (HomeTab).
//
// Main thread only. The lists are made when the view loads and live as long as the page; one is
// shown at a time. A tab change removes the shown list's view, adds the chosen one's and sends it
// switchTabBar; the list reads firstClick to tell a first visit (load) from a repeated tap
// (refresh). The underline moves in a 0.3 s animation on the platform clock; touches are off
// until it stops.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/GBCardViewController.h"
#include "app/QRVViewController.h"
#include "feeds/PictureWallController.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"

class MainControl;

// HomeTopTab: the index of a home list.
enum HomeTopTab : int { HomeTopTabRank = 0, HomeTopTabHall = 1, HomeTopTabAnchors = 2, HomeTopTabNearby = 3 };

// The first home tab from the set-up value's text: its leading integer 0 hall, 1 anchors,
// 2 rank, 3 nearby; anything else (an empty text included) rank.
int HomeTab(const std::string& tagID);

class HomePageController : public GBCardViewController, public QRVHomePage, public PictureWallHomePage {
 public:
  static std::shared_ptr<HomePageController> create();

  static constexpr std::uint32_t kTabGrey = 0xFF666666;
  static constexpr double kUnderlineY = 41;
  static constexpr double kUnderlineDuration = 0.3;

  void viewDidLoad() override;

  void switchTopTab(const std::shared_ptr<pf::Button>& button);
  void beginUpload(const PhotoUploadInfo& post);
  void setRankSwipeGesture();
  void refreshTopBarItem(bool hall) override;
  void refreshCityName(const std::string& name) override;
  void displayTownList(const std::shared_ptr<pf::Button>& button);
  void doAnimation(pf::Point point);
  void didStopAnimation();

  // QRVHomePage: the bar that the lists slide away.
  std::shared_ptr<pf::View> topBar() const override { return topBar_; }

  bool firstClick() const override { return firstClick_; }
  bool upload() const { return upload_; }
  std::shared_ptr<QRVViewController> currentController() const { return currentController_.lock(); }
  const std::array<std::shared_ptr<QRVViewController>, 4>& topTabs() const { return topTabs_; }
  std::shared_ptr<pf::Button> currentItem() const { return currentItem_.lock(); }
  const std::shared_ptr<pf::Button>& btnRank() const { return btnRank_; }
  const std::shared_ptr<pf::Button>& btnPicture() const { return btnPicture_; }
  const std::shared_ptr<pf::Button>& btnAtten() const { return btnAtten_; }
  const std::shared_ptr<pf::Button>& btnNearby() const { return btnNearby_; }
  const std::shared_ptr<pf::Button>& btnCurrentCity() const { return btnCurrentCity_; }
  const std::shared_ptr<pf::ImageView>& underlineView() const { return underlineView_; }
  // The button of a tab index; null out of range.
  std::shared_ptr<pf::Button> buttonForTab(int tab) const;
  // The hall list.
  std::shared_ptr<PictureWallController> pictureWall() const;

  // The main card hosting this page (not retained).
  void setMainControl(std::weak_ptr<MainControl> main) { mainControl_ = std::move(main); }

 protected:
  HomePageController() = default;

 private:
  void addTopBarItem();
  std::shared_ptr<QRVViewController> makeList(int tab);

  bool firstClick_ = false;
  bool upload_ = false;
  std::weak_ptr<QRVViewController> currentController_;
  std::shared_ptr<pf::ImageView> topBar_;
  std::array<std::shared_ptr<QRVViewController>, 4> topTabs_;
  std::shared_ptr<pf::Button> btnCurrentCity_;
  std::weak_ptr<pf::Button> currentItem_;
  std::shared_ptr<pf::Button> btnPicture_, btnRank_, btnNearby_, btnAtten_;
  std::shared_ptr<pf::ImageView> underlineView_;
  std::weak_ptr<MainControl> mainControl_;
};
