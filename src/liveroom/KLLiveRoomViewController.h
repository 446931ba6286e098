// KLLiveRoomViewController: one anchor's live room. Only what its openers and the navigation
// controller read lives here so far: the anchor and the bar laid over a video room's top; the
// room itself shows the anchor's name and the kind of room until its own screen lands.
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"
#include "model/FansEntity.h"

// The opener of a room, told when the room is left (both optional).
class KLLiveRoomViewControllerDelegate {
 public:
  virtual ~KLLiveRoomViewControllerDelegate() = default;
  virtual void refreshTable() {}
  virtual void updateOnlineStatus(const std::shared_ptr<FansEntity>& anchor) { (void)anchor; }
};

class KLLiveRoomViewController : public pf::ViewController {
 public:
  static std::shared_ptr<KLLiveRoomViewController> init();

  void viewDidLoad() override;

  const std::shared_ptr<FansEntity>& anchorEntity() const { return anchorEntity_; }
  void setAnchorEntity(std::shared_ptr<FansEntity> anchor) { anchorEntity_ = std::move(anchor); }

  std::shared_ptr<KLLiveRoomViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLLiveRoomViewControllerDelegate> d) { delegate_ = std::move(d); }

  // The view over a video room's top, or null.
  const std::shared_ptr<pf::View>& videoAnchorTopBar() const { return videoAnchorTopBar_; }
  void setVideoAnchorTopBar(std::shared_ptr<pf::View> bar) { videoAnchorTopBar_ = std::move(bar); }

 protected:
  KLLiveRoomViewController() = default;

 private:
  std::shared_ptr<FansEntity> anchorEntity_;
  std::shared_ptr<pf::View> videoAnchorTopBar_;
  std::weak_ptr<KLLiveRoomViewControllerDelegate> delegate_;
};
