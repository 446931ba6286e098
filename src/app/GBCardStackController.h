// GBCardStackController: the root screen inside the navigation controller: up to five cards in
// which the main card lies on top and slides aside, by a finger or by a call, to uncover one
// side card below it.
//
// Main thread only. Slides run as platform animations: their end state (current card, tap
// recogniser, the main card's subviews taking touches, busy) is reached in the completion, after
// the duration has passed on the platform clock. A slide starts only from the main card; a
// gesture may also close an open side. The geometry and timing are plain functions in
// GBCardGeometry, so they can be checked without views.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/GBCardViewController.h"
#include "platform/core/notification_center.h"
#include "platform/ui/pan_gesture.h"
#include "platform/ui/tap_gesture.h"

// A slot of the card stack. Only the main and the left card are filled in this app.
enum CardId : int {
  CardIdMain = 0,
  CardIdLeft = 1,
  CardIdRight = 2,
  CardIdTop = 3,
  CardIdBottom = 4,
};

// The notification a screen pushed from the uncovered side menu posts, so that the stack keeps
// the side menu open when that screen is popped.
inline constexpr char kFirstLaunchDismissGuideView[] = "FirstLaunchDismissGuideView";

namespace GBCardGeometry {

// Of the main card, this much stays visible beside an open left or right card, and above or
// below an open top or bottom card.
inline constexpr double kSideStrip = 56;
inline constexpr double kTopStrip = 72;

enum PanDirection : int { Horizontal = 0, Vertical = 1 };

// Where the main card's origin goes to uncover `card`, for a card view of `size` whose origin is
// now `origin` (the other coordinate stays). The origin itself for any other card id.
pf::Point openOrigin(int card, pf::Point origin, pf::Size size);
// How long a called slide takes: (W - 56) / 800 s left and right, (H - 72) / 950 s up and down.
double slideDuration(int card, pf::Size size);
// The side a pan uncovers, from the main card's proposed origin.
int sideForOrigin(int direction, pf::Point proposedOrigin);
// Whether a release opens `side`: the velocity along the axis points towards it or is zero.
bool releaseOpens(int side, pf::Point velocity);
// Whether a pan may act from the current card: always from the main card, along the open axis
// otherwise.
bool panMayAct(int currentCardId, int direction);
// The release speed along the axis, clamped to 500..1200 points a second across, 700..1700 up
// and down.
double clampedSpeed(int direction, double speed);
// How long the card takes to travel `distance` after a release at `speed`.
double releaseDuration(int direction, double distance, double speed);
// How long putting the card back takes while a pan runs: |x| / 500 s across, |y| / 700 s.
double panRestoreDuration(int direction, pf::Point origin);

}  // namespace GBCardGeometry

class GBCardStackController : public pf::ViewController, public pf::GestureRecognizerDelegate {
 public:
  static std::shared_ptr<GBCardStackController> create();
  ~GBCardStackController() override;

  // "GBCardViewMainCard" ... "GBCardViewBottomCard"; "" for any other number.
  static std::string stringForCardId(int cardId);

  // ---- Cards.
  const std::array<std::shared_ptr<GBCardViewController>, 5>& cards() const { return cards_; }
  // The card in that slot; null for an empty slot or a number out of range.
  std::shared_ptr<GBCardViewController> cardWithIdentifier(int cardId) const;
  std::shared_ptr<GBCardViewController> currentCard() const { return cardWithIdentifier(currentCardId_); }
  std::shared_ptr<GBCardViewController> mainCard() const { return cards_[CardIdMain]; }
  std::shared_ptr<GBCardViewController> leftCard() const { return cards_[CardIdLeft]; }
  std::shared_ptr<GBCardViewController> rightCard() const { return cards_[CardIdRight]; }
  std::shared_ptr<GBCardViewController> topCard() const { return cards_[CardIdTop]; }
  std::shared_ptr<GBCardViewController> bottomCard() const { return cards_[CardIdBottom]; }

  void setMainCard(std::shared_ptr<GBCardViewController> card);
  void setLeftCard(std::shared_ptr<GBCardViewController> card);
  void setRightCard(std::shared_ptr<GBCardViewController> card);
  void setTopCard(std::shared_ptr<GBCardViewController> card);
  void setBottomCard(std::shared_ptr<GBCardViewController> card);

  // ---- Sliding.
  void slideCard_animated(int cardId, bool animated);
  void restoreMainCardWithAnimation(bool animated);
  void loadCard(int cardId);
  void launchAction(const pf::Notification& notification);

  // ---- Gestures.
  std::shared_ptr<pf::PanGesture> panGestureRecognizer();
  std::shared_ptr<pf::TapGesture> tapGestureRecognizer();
  void handlePan(pf::GestureRecognizer& recognizer);
  void handleTap(pf::GestureRecognizer& recognizer);
  bool gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer& recognizer, const pf::Touch& touch) override;

  // ---- State.
  bool mainCardUserInteraction() const { return mainCardUserInteraction_; }
  void setMainCardUserInteraction(bool on);
  const std::vector<std::shared_ptr<pf::View>>& mainCardUserInteractionEnabledElements() const { return disabled_; }
  int currentCardId() const { return currentCardId_; }
  int panDirection() const { return panDirection_; }
  bool busy() const { return busy_; }
  bool lock() const { return lock_; }
  void setLock(bool on) { lock_ = on; }
  bool isPanning() const { return isPanning_; }
  pf::Point originCopy() const { return originCopy_; }
  bool hasLaunched() const { return hasLaunched_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 protected:
  GBCardStackController() = default;

 private:
  std::shared_ptr<GBCardStackController> selfStack();
  void setCard(int slot, std::shared_ptr<GBCardViewController> card);
  std::shared_ptr<pf::View> mainView() const;
  // The end of every close: the side card's view leaves, the main card takes touches again.
  void finishClose(int side);
  void restartPan();

  std::array<std::shared_ptr<GBCardViewController>, 5> cards_;
  bool mainCardUserInteraction_ = false;
  std::shared_ptr<pf::PanGesture> pan_;
  std::shared_ptr<pf::TapGesture> tap_;
  int currentCardId_ = CardIdMain;
  int panDirection_ = GBCardGeometry::Horizontal;
  std::vector<std::shared_ptr<pf::View>> disabled_;
  bool busy_ = false;
  bool lock_ = false;
  bool isPanning_ = false;
  pf::Point originCopy_;
  bool hasLaunched_ = false;
};
