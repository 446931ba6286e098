// GBCardViewController: the base of every screen that can be a card of the card stack (and of
// several list screens). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/view_controller.h"

class GBCardStackController;

class GBCardViewController : public pf::ViewController {
 public:
  static std::shared_ptr<GBCardViewController> create();

  // Views of the card, besides its root view, on which a pan may start while it is the main card.
  std::vector<std::shared_ptr<pf::View>>& slideableViews() { return slideableViews_; }

  // The stack that holds the card (not retained).
  std::shared_ptr<GBCardStackController> cardStackController() const { return cardStackController_.lock(); }
  void setCardStackController(std::weak_ptr<GBCardStackController> stack) { cardStackController_ = std::move(stack); }

 protected:
  GBCardViewController() = default;

 private:
  std::vector<std::shared_ptr<pf::View>> slideableViews_;
  std::weak_ptr<GBCardStackController> cardStackController_;
};
