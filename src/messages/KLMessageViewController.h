// KLMessageViewController: the message centre (replies, likes, conversations). Only what its
// openers use exists so far: made with init(), given its first tab, pushed; the screen is empty
// under its title until the messages subsystem fills it in. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/view_controller.h"

class KLMessageViewController : public pf::ViewController {
 public:
  // The tabs: 51 replies, 52 likes, 56 private messages.
  static constexpr int kTabReplies = 51, kTabLikes = 52, kTabPrivate = 56;

  static std::shared_ptr<KLMessageViewController> init();
  int flagTabSelected() const { return flagTabSelected_; }
  void setFlagTabSelected(int tab) { flagTabSelected_ = tab; }

  void viewDidLoad() override;

 protected:
  KLMessageViewController() = default;

 private:
  int flagTabSelected_ = kTabReplies;
};
