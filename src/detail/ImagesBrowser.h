// ImagesBrowser: the full-screen horizontal pager through which a user leafs from picture to
// picture of a list. Each page is a whole picture detail page; at most three live at once (the
// one on screen and its neighbours), made fresh as the user turns and dropped (requests
// cancelled, comment bar released) as they leave that window. Near the end of the list the pager
// asks its opener once for more, and rebuilds its pages from the opener's whole list when the
// opener answers; it follows deletions; on leaving it tells the opener the page last shown.
//
// Main thread only. Order: made with init(), configured (delegate, preController, pages, start
// index, origin), pushed on the root navigation controller; the pages are built when it first
// appears.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/value_fwd.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

class HotPhotoEntity;
class HotViewController;
class ImageDetailEntity;
class KLImageReplyViewController;
class PictureWallEntity;
class ProfileViewController;
class VotingController;
class VotingList;

namespace pf {
class Button;
}

// What the pager asks of the list that opened it; all optional.
class ImagesBrowserDelegate {
 public:
  virtual ~ImagesBrowserDelegate() = default;
  virtual void imageChanged(int index) { (void)index; }
  virtual void requestMoreImages() {}
  virtual void refreshTableCellIndex(int index) { (void)index; }
  // The list's whole picture list, for rebuilding the pages after a new page arrived.
  virtual std::vector<std::shared_ptr<PictureWallEntity>> cycleListData() const { return {}; }
};

// Sent to the preController (origin 2) when a page's kiss count changes; optional.
class ImagesBrowserKissReceiver {
 public:
  virtual ~ImagesBrowserKissReceiver() = default;
  virtual void countKissEntity_num(const std::shared_ptr<PictureWallEntity>& entity, int num) = 0;
};

// How the hot-picture grid tells the pager it opened of a page asked for (both required).
class HotViewDelegate {
 public:
  virtual ~HotViewDelegate() = default;
  // A page arrived (possibly empty); the pages are rebuilt from the grid's whole list.
  virtual void requestSuccesHotCycleData_withData(HotViewController& hot,
                                                  const std::vector<std::shared_ptr<HotPhotoEntity>>& page) = 0;
  virtual void requestWrongHotCycleData(HotViewController& hot) = 0;
};

// How the contest list tells the pager it opened that its list was loaded again (both required).
class VotingViewDelegate {
 public:
  virtual ~VotingViewDelegate() = default;
  // The pages are rebuilt from the contest's whole list.
  virtual void requestSuccesVoteCycleData_withData(VotingController& contest,
                                                   const std::vector<std::shared_ptr<VotingList>>& list) = 0;
  virtual void requestWrongVoteCycleData(VotingController& contest) = 0;
};

class ImagesBrowser : public pf::ViewController,
                      public HotViewDelegate,
                      public VotingViewDelegate,
                      public pf::ScrollViewDelegate {
 public:
  static std::shared_ptr<ImagesBrowser> init();
  ~ImagesBrowser() override;

  // The opener is asked for more when at most this many pages remain from the one on screen.
  static constexpr int kMoreThreshold = 4;

  void setDelegate(std::weak_ptr<ImagesBrowserDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ImagesBrowserDelegate> delegate() const { return delegate_.lock(); }
  void setPreController(std::weak_ptr<pf::ViewController> c) { preController_ = std::move(c); }
  std::shared_ptr<pf::ViewController> preController() const { return preController_.lock(); }
  void setCurrentPageIndex(int index) { currentPageIndex_ = index; }
  int currentPageIndex() const { return currentPageIndex_; }
  int lastDisplayIndex() const { return lastDisplayIndex_; }
  // Copied.
  void setDatasource(std::vector<std::shared_ptr<ImageDetailEntity>> pages) { datasource_ = std::move(pages); }
  const std::vector<std::shared_ptr<ImageDetailEntity>>& datasource() const { return datasource_; }
  void setInitialDatasource(std::vector<std::shared_ptr<pf::Object>> items) { initialDatasource_ = std::move(items); }
  const std::vector<std::shared_ptr<pf::Object>>& initialDatasource() const { return initialDatasource_; }
  void setImageDetailEntity(std::shared_ptr<ImageDetailEntity> e) { imageDetailEntity_ = std::move(e); }
  const std::shared_ptr<ImageDetailEntity>& imageDetailEntity() const { return imageDetailEntity_; }
  void setFlagFrom(int flag) { flagFrom_ = flag; }
  int flagFrom() const { return flagFrom_; }
  bool isWaitingForMore() const { return loadingMore_; }

  // The live pages by index.
  const std::map<int, std::shared_ptr<KLImageReplyViewController>>& visibleItemDict() const { return visibleItemDict_; }
  std::shared_ptr<KLImageReplyViewController> pageAt(int index) const;
  // The detail page of the picture shown; null before the view loads.
  std::shared_ptr<KLImageReplyViewController> currentPage() const { return pageAt(currentPageIndex_); }
  const std::shared_ptr<pf::ScrollView>& pageScrollView() const { return pageScrollView_; }
  // The frame of page `index` in the scroll view.
  pf::Rect pageFrame(int index) const;

  // Turns to page `index` as a finished swipe would (scroll, then come to rest).
  void showPage(int index);
  // The opener deleted the item at `index` of its list.
  void deleteAction(int index);
  // A page's comment bar rose (YES) or fell: no sideways scrolling while it is up.
  void raiseReplyBarChange(bool raised);
  void rightButtonItemClick(const std::shared_ptr<pf::Button>& button);
  void backPush();
  void goPhotoMaster();
  void goUserInfoWithUid(const std::string& uid);
  // A page's kiss count changed by `num`: told to the opening list (origin 2 only).
  void kissCountChanged(const std::shared_ptr<pf::Object>& entity, int num);
  void kissCountChanged(int index, int num);

  void requestSuccesCycleData_withData(ImagesBrowserDelegate& screen, const pf::Value& items);
  void requestWrongCycleData(ImagesBrowserDelegate& screen);
  void requestSuccesHotCycleData_withData(HotViewController& hot,
                                          const std::vector<std::shared_ptr<HotPhotoEntity>>& page) override;
  void requestWrongHotCycleData(HotViewController& hot) override;
  void requestSuccesVoteCycleData_withData(VotingController& contest,
                                           const std::vector<std::shared_ptr<VotingList>>& list) override;
  void requestWrongVoteCycleData(VotingController& contest) override;
  // A profile opened the pager: more of its photos arrived (the pages are rebuilt from its
  // list), or the ask for them failed.
  void requestMoreSucces(ProfileViewController& profile);
  void requestMoreWrong(ProfileViewController& profile);

  void scrollViewDidScroll(pf::ScrollView& sv) override;
  void scrollViewDidEndDecelerating(pf::ScrollView& sv) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 protected:
  ImagesBrowser() = default;

 private:
  struct Bridge;
  int count() const { return static_cast<int>(datasource_.size()); }
  void didStartViewingPageAtIndex();
  void enqueueItem(const std::shared_ptr<KLImageReplyViewController>& page);
  void requestMoreImagesFinished();
  void refreshContentSize();
  void scrollToPage(int index);
  void initNavigationTitleViewWithTitle(const std::string& title);

  std::weak_ptr<ImagesBrowserDelegate> delegate_;
  std::weak_ptr<pf::ViewController> preController_;
  int currentPageIndex_ = 0;
  int lastDisplayIndex_ = 0;
  std::vector<std::shared_ptr<ImageDetailEntity>> datasource_;
  std::vector<std::shared_ptr<pf::Object>> initialDatasource_;
  std::shared_ptr<ImageDetailEntity> imageDetailEntity_;
  int flagFrom_ = 0;
  bool loadingMore_ = false;
  bool isFirstInit_ = false;
  bool toldBack_ = false;
  std::map<int, std::shared_ptr<KLImageReplyViewController>> visibleItemDict_;
  std::shared_ptr<pf::ScrollView> pageScrollView_;
  std::shared_ptr<Bridge> bridge_;
};
