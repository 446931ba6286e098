/*
 * Manages a main card over up to four side cards (left, right, top, bottom), kept in cards_ by
 * card id. Opening a side slides the main card's view aside so that only a strip of it stays on
 * screen; the side card's view sits below it in the root view. GBCardGeometry holds the plain
 * arithmetic: target origins, which side a drag points at, whether a release opens, and durations.
 * A pan on the main view or one of its slideable views drags the main card, and a release animates
 * it open or closed. While a side is open, a tap closes it. busy_ blocks new moves while an
 * animation runs, lock_ blocks gestures and moves, and currentCardId_ names the card being shown.
 */
#include "app/GBCardStackController.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/animation.h"
#include "platform/ui/navigation_controller.h"

namespace GBCardGeometry {

// Moves the main card away from the side being opened. On a card 320 wide, the left card puts it
// at x = 320 − kSideStrip, leaving that strip visible at the right edge; the top card moves it
// down by height − kTopStrip.
pf::Point openOrigin(int card, pf::Point origin, pf::Size size) {
  switch (card) {
    case CardIdLeft: return {size.width - kSideStrip, origin.y};
    case CardIdRight: return {kSideStrip - size.width, origin.y};
    case CardIdTop: return {origin.x, size.height - kTopStrip};
    case CardIdBottom: return {origin.x, kTopStrip - size.height};
    default: return origin;
  }
}

// The travel divided by a fixed speed: 950 points per second vertically and 800 horizontally. For
// example, a 400-point horizontal travel takes 0.5 s.
double slideDuration(int card, pf::Size size) {
  if (card == CardIdTop || card == CardIdBottom) return (size.height - kTopStrip) / 950;
  return (size.width - kSideStrip) / 800;
}

// Dragging the main card right or down uncovers the left or top card, and an offset of exactly 0
// counts as that side.
int sideForOrigin(int direction, pf::Point proposedOrigin) {
  if (direction == Horizontal) return proposedOrigin.x >= 0 ? CardIdLeft : CardIdRight;
  return proposedOrigin.y >= 0 ? CardIdTop : CardIdBottom;
}

// A release opens the side when its velocity points toward it or is zero. For example, on the left
// side a release moving left (velocity.x < 0) closes the card instead.
bool releaseOpens(int side, pf::Point velocity) {
  switch (side) {
    case CardIdLeft: return velocity.x >= 0;
    case CardIdRight: return velocity.x <= 0;
    case CardIdTop: return velocity.y >= 0;
    case CardIdBottom: return velocity.y <= 0;
    default: return false;
  }
}

// From the main card either axis may act; with a side open, only drags along that side's axis do,
// so a vertical drag is ignored while the left card is open.
bool panMayAct(int currentCardId, int direction) {
  if (currentCardId == CardIdMain) return true;
  if (currentCardId == CardIdLeft || currentCardId == CardIdRight) return direction == Horizontal;
  if (currentCardId == CardIdTop || currentCardId == CardIdBottom) return direction == Vertical;
  return false;
}

// Keeps flicks within bounds. Horizontally, 3000 becomes 1200 and 100 becomes 500; vertically the
// range is 700 to 1700.
double clampedSpeed(int direction, double speed) {
  if (direction == Horizontal) return std::clamp(speed, 500.0, 1200.0);
  return std::clamp(speed, 700.0, 1700.0);
}

// For example, 300 points left at a 3000-point-per-second flick takes 300 / 1200 = 0.25 s.
double releaseDuration(int direction, double distance, double speed) {
  return std::fabs(distance) / clampedSpeed(direction, std::fabs(speed));
}

// Snapping an interrupted drag back uses the lowest speeds of the clamped ranges, independent of
// the finger's speed.
double panRestoreDuration(int direction, pf::Point origin) {
  return direction == Horizontal ? std::fabs(origin.x) / 500 : std::fabs(origin.y) / 700;
}

}  // namespace GBCardGeometry

using namespace GBCardGeometry;

std::shared_ptr<GBCardStackController> GBCardStackController::create() {
  return std::shared_ptr<GBCardStackController>(new GBCardStackController());
}

GBCardStackController::~GBCardStackController() = default;

std::shared_ptr<GBCardStackController> GBCardStackController::selfStack() {
  return std::static_pointer_cast<GBCardStackController>(shared_from_this());
}

// An unknown id gives an empty string.
std::string GBCardStackController::stringForCardId(int cardId) {
  switch (cardId) {
    case CardIdMain: return "GBCardViewMainCard";
    case CardIdLeft: return "GBCardViewLeftCard";
    case CardIdRight: return "GBCardViewRightCard";
    case CardIdTop: return "GBCardViewTopCard";
    case CardIdBottom: return "GBCardViewBottomCard";
    default: return "";
  }
}

std::shared_ptr<GBCardViewController> GBCardStackController::cardWithIdentifier(int cardId) const {
  // Ids outside cards_ give null rather than an index past the end.
  if (cardId < 0 || cardId >= static_cast<int>(cards_.size())) return nullptr;
  return cards_[cardId];
}

std::shared_ptr<pf::View> GBCardStackController::mainView() const {
  // Indexes cards_ directly; the main slot must exist, though it may hold null.
  auto main = cards_[CardIdMain];
  return main ? main->view() : nullptr;
}

std::shared_ptr<pf::PanGesture> GBCardStackController::panGestureRecognizer() {
  // The recognizer is created once; its target holds the stack only weakly, so the recognizer does
  // not keep the stack alive.
  if (!pan_) {
    pan_ = pf::PanGesture::create();
    std::weak_ptr<GBCardStackController> weak = selfStack();
    pan_->addTarget(weak, [weak](pf::GestureRecognizer& r) {
      if (auto s = weak.lock()) s->handlePan(r);
    });
  }
  return pan_;
}

std::shared_ptr<pf::TapGesture> GBCardStackController::tapGestureRecognizer() {
  if (!tap_) {
    tap_ = pf::TapGesture::create();
    std::weak_ptr<GBCardStackController> weak = selfStack();
    tap_->addTarget(weak, [weak](pf::GestureRecognizer& r) {
      if (auto s = weak.lock()) s->handleTap(r);
    });
  }
  return tap_;
}

void GBCardStackController::setCard(int slot, std::shared_ptr<GBCardViewController> card) {
  // Gives the card a reference back to this stack.
  cards_[slot] = card;
  if (card) card->setCardStackController(selfStack());
}

void GBCardStackController::setMainCard(std::shared_ptr<GBCardViewController> card) {
  setCard(CardIdMain, card);
  if (!card) return;
  auto v = card->view();
  // The stack filters touches for both recognizers (see gestureRecognizer_shouldReceiveTouch).
  std::weak_ptr<pf::GestureRecognizerDelegate> delegate = std::static_pointer_cast<pf::GestureRecognizerDelegate>(selfStack());
  auto pan = panGestureRecognizer();
  auto tap = tapGestureRecognizer();
  pan->setDelegate(delegate);
  tap->setDelegate(delegate);
  v->addGestureRecognizer(pan);
  v->addGestureRecognizer(tap);
  // The shadow falls along the card's left part, onto the uncovered side card.
  auto& layer = v->layer();
  layer.masksToBounds = false;
  layer.shadowColor = pf::Color::black();
  layer.shadowRadius = 16.0;
  layer.shadowOpacity = 1.0;
  pf::Path path;
  auto b = v->bounds();
  // The shadow path is fixed to the bounds at this moment, minus 50 points on the right; a later
  // resize does not update it.
  path.addRect({0, 0, b.width() - 50, b.height()});
  layer.shadowPath = path;
}

void GBCardStackController::setLeftCard(std::shared_ptr<GBCardViewController> card) { setCard(CardIdLeft, std::move(card)); }
void GBCardStackController::setRightCard(std::shared_ptr<GBCardViewController> card) { setCard(CardIdRight, std::move(card)); }
void GBCardStackController::setTopCard(std::shared_ptr<GBCardViewController> card) { setCard(CardIdTop, std::move(card)); }
void GBCardStackController::setBottomCard(std::shared_ptr<GBCardViewController> card) {
  setCard(CardIdBottom, std::move(card));
}

void GBCardStackController::setMainCardUserInteraction(bool on) {
  // Without this guard, a second disable would record the views already switched off and lose the
  // first list.
  if (on == mainCardUserInteraction_) return;
  mainCardUserInteraction_ = on;
  if (!on) {
    auto main = mainView();
    if (!main) return;
    // Depth first, a view before its subviews.
    std::vector<std::shared_ptr<pf::View>> pending(main->subviews().rbegin(), main->subviews().rend());
    while (!pending.empty()) {
      auto v = pending.back();
      pending.pop_back();
      if (v->isUserInteractionEnabled()) disabled_.push_back(v);
      for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) pending.push_back(*it);
    }
    for (auto& v : disabled_) v->setUserInteractionEnabled(false);
  } else {
    // The list is moved out first, so disabled_ is empty before any view is touched.
    auto views = std::move(disabled_);
    disabled_.clear();
    for (auto& v : views) v->setUserInteractionEnabled(true);
  }
}

void GBCardStackController::loadCard(int cardId) {
  auto root = view();
  // Removes every other side card's view from the root. Called with the main card's id, it removes
  // them all, since that id is not inside the side range.
  for (int slot = CardIdLeft; slot <= CardIdBottom; ++slot) {
    if (slot == cardId) continue;
    auto card = cards_[slot];
    if (card && card->isViewLoaded() && card->view()->superview() == root) card->view()->removeFromSuperview();
  }
  if (cardId < CardIdLeft || cardId > CardIdBottom) return;
  auto card = cards_[cardId];
  if (!card) return;
  auto cv = card->view();
  // A view already placed somewhere is left as it is, and its frame is not reset.
  if (cv->superview()) return;
  cv->setFrame(root->bounds());
  cv->setAutoresizingMask(pf::Autoresizing::FlexibleWidth | pf::Autoresizing::FlexibleHeight);
  auto main = mainView();
  if (main && main->superview() == root) root->insertSubviewBelow(cv, main);
  else root->addSubview(cv);
}

// The next viewWillAppear then leaves the cards as they are (see viewWillAppear).
void GBCardStackController::launchAction(const pf::Notification&) { hasLaunched_ = false; }

void GBCardStackController::slideCard_animated(int cardId, bool animated) {
  // Slides only start from the main card, never during an animation or while locked, and only
  // toward a side that holds a card.
  if (busy_ || lock_ || currentCardId_ != CardIdMain) return;
  if (cardId < CardIdLeft || cardId > CardIdBottom || !cards_[cardId]) return;
  auto main = mainView();
  if (!main) return;
  busy_ = true;
  auto frame = main->frame();
  auto target = openOrigin(cardId, frame.origin, frame.size);
  loadCard(cardId);
  // Controls on the shifted main card stop responding; the tap recognizer, enabled once the slide
  // ends, closes the side instead.
  setMainCardUserInteraction(false);
  auto moved = pf::Rect(target, frame.size);
  if (!animated) {
    main->setFrame(moved);
    currentCardId_ = cardId;
    tapGestureRecognizer()->setEnabled(true);
    busy_ = false;
    return;
  }
  // currentCardId_ changes only when the animation completes, so busy_ covers the whole move.
  std::weak_ptr<GBCardStackController> weak = selfStack();
  pf::View::animate(
      slideDuration(cardId, frame.size), 0, 0, [main, moved] { main->setFrame(moved); },
      [weak, cardId](bool) {
        auto s = weak.lock();
        if (!s) return;
        s->currentCardId_ = cardId;
        s->tapGestureRecognizer()->setEnabled(true);
        s->busy_ = false;
      });
}

void GBCardStackController::finishClose(int side) {
  // Removes the side card's view and returns to the main state: no tap to close, and the main card
  // interactive again.
  if (auto card = cardWithIdentifier(side); card && side != CardIdMain && card->isViewLoaded())
    card->view()->removeFromSuperview();
  currentCardId_ = CardIdMain;
  tapGestureRecognizer()->setEnabled(false);
  setMainCardUserInteraction(true);
}

void GBCardStackController::restartPan() {
  auto pan = panGestureRecognizer();
  // Turning the recognizer off and on again ends the drag it was following.
  pan->setEnabled(false);
  pan->setEnabled(true);
}

void GBCardStackController::restoreMainCardWithAnimation(bool animated) {
  // There is nothing to undo when the main card is showing and no drag is running.
  if (currentCardId_ == CardIdMain && !isPanning_) return;
  auto main = mainView();
  if (!main) return;
  std::weak_ptr<GBCardStackController> weak = selfStack();
  auto closed = pf::Rect({0, 0}, main->frame().size);
  // The first path closes an open side at slide speed. The second, when a drag is running, puts
  // the card back and ends the gesture; while locked, neither runs.
  if (lock_ || !isPanning_) {
    if (lock_ || busy_) return;
    busy_ = true;
    int side = currentCardId_;
    auto finish = [weak, side] {
      auto s = weak.lock();
      if (!s) return;
      s->finishClose(side);
      s->busy_ = false;
    };
    if (!animated) {
      main->setFrame(closed);
      finish();
      return;
    }
    auto current = currentCard();
    // The same formula as slideDuration, applied to the open card's size when there is one.
    pf::Size size = current ? current->view()->frame().size : main->frame().size;
    double duration = (side == CardIdTop || side == CardIdBottom) ? (size.height - kTopStrip) / 950
                                                                   : (size.width - kSideStrip) / 800;
    pf::View::animate(duration, 0, 0, [main, closed] { main->setFrame(closed); }, [finish](bool) { finish(); });
    return;
  }
  // A pan is running: put the card back and end the gesture.
  busy_ = true;
  // The side comes from the last dragged origin, because currentCardId_ may still name the main
  // card mid-drag.
  int side = sideForOrigin(panDirection_, originCopy_);
  auto finish = [weak, side] {
    auto s = weak.lock();
    if (!s) return;
    s->finishClose(side);
    s->busy_ = false;
    s->restartPan();
  };
  if (!animated) {
    main->setFrame(closed);
    finish();
    return;
  }
  pf::View::animate(panRestoreDuration(panDirection_, originCopy_), 0, 0, [main, closed] { main->setFrame(closed); },
                    [finish](bool) { finish(); });
}

void GBCardStackController::handlePan(pf::GestureRecognizer& recognizer) {
  if (lock_) return;
  auto* pan = dynamic_cast<pf::PanGesture*>(&recognizer);
  auto main = mainView();
  if (!pan || !main || !isViewLoaded()) return;
  auto state = recognizer.state();
  // isPanning_ is true only during Began and Changed; restoreMainCardWithAnimation reads it to
  // choose its path.
  isPanning_ = state == pf::GestureState::Began || state == pf::GestureState::Changed;
  const pf::View* root = view().get();
  pf::Point velocity = pan->velocityInView(root);
  pf::Point translation = pan->translationInView(root);
  if (state == pf::GestureState::Began)
    panDirection_ = std::fabs(velocity.x) > std::fabs(velocity.y) ? Horizontal : Vertical;
  bool across = panDirection_ == Horizontal;

  pf::Rect proposed = main->frame();
  if (across) proposed.origin.x += translation.x;
  else proposed.origin.y += translation.y;
  // Resetting the translation makes each callback add only the movement since the previous one.
  pan->setTranslation({0, 0}, root);

  // Dragging past the closed position switches the side, for example from the right card to the
  // left.
  int side = sideForOrigin(panDirection_, proposed.origin);
  auto current = currentCard();
  pf::Rect currentFrame = current ? current->view()->frame() : main->frame();
  pf::Point target = openOrigin(side, currentFrame.origin, currentFrame.size);
  bool opens = releaseOpens(side, velocity);
  // The distance still needed to open the side fully, used to time the release animation.
  double distance = across ? std::fabs(target.x - currentFrame.x()) : std::fabs(target.y - currentFrame.y());
  double speed = across ? std::fabs(velocity.x) : std::fabs(velocity.y);

  // With no card on that side, the drag is ended and the main card does not move.
  if (!cards_[side]) {
    restartPan();
    return;
  }
  if (!panMayAct(currentCardId_, panDirection_)) return;

  // A cancelled drag snaps the main card home and removes every side card's view.
  if (state == pf::GestureState::Cancelled) {
    main->setFrame(pf::Rect({0, 0}, main->frame().size));
    loadCard(CardIdMain);
  } else {
    loadCard(side);
  }
  // Began only loads the side card; the main card first moves on Changed.
  if (state == pf::GestureState::Changed || state == pf::GestureState::Ended) {
    main->setFrame(proposed);
    originCopy_ = proposed.origin;
  }
  // Only Ended and Failed animate to a final position; on Failed the main card keeps its last
  // dragged frame before animating.
  if (state != pf::GestureState::Ended && state != pf::GestureState::Failed) return;

  auto end = opens ? pf::Rect(target, main->frame().size) : pf::Rect({0, 0}, main->frame().size);
  // Dragging is off until the animation's completion turns it back on.
  panGestureRecognizer()->setEnabled(false);
  busy_ = true;
  std::weak_ptr<GBCardStackController> weak = selfStack();
  pf::View::animate(
      releaseDuration(panDirection_, distance, speed), 0, 0, [main, end] { main->setFrame(end); },
      [weak, opens, side](bool) {
        auto s = weak.lock();
        if (!s) return;
        if (opens) {
          s->currentCardId_ = side;
          s->tapGestureRecognizer()->setEnabled(true);
          s->setMainCardUserInteraction(false);
        } else {
          // Closing removes the side that was open, or else the side the drag pointed at.
          s->finishClose(s->currentCardId_ != CardIdMain ? s->currentCardId_ : side);
        }
        s->panGestureRecognizer()->setEnabled(true);
        s->busy_ = false;
      });
}

void GBCardStackController::handleTap(pf::GestureRecognizer& recognizer) {
  // Only a finished tap with a side open and no animation running closes the card.
  if (lock_ || recognizer.state() != pf::GestureState::Ended) return;
  if (currentCardId_ == CardIdMain || busy_) return;
  restoreMainCardWithAnimation(true);
}

bool GBCardStackController::gestureRecognizer_shouldReceiveTouch(pf::GestureRecognizer& recognizer,
                                                                  const pf::Touch& touch) {
  // Other recognizers get every touch. The pan only starts on the main view itself or on one of
  // the main card's slideable views, matched by identity.
  if (&recognizer != pan_.get()) return true;
  auto touched = touch.view.lock();
  auto main = mainView();
  if (!touched || !main) return false;
  if (touched == main) return true;
  auto main_card = mainCard();
  const auto& slideable = main_card->slideableViews();
  return std::find(slideable.begin(), slideable.end(), touched) != slideable.end();
}

void GBCardStackController::viewDidLoad() {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  if (auto main = mainView()) {
    auto root = view();
    main->setFrame(root->bounds());
    main->setAutoresizingMask(pf::Autoresizing::FlexibleWidth | pf::Autoresizing::FlexibleHeight);
    root->addSubview(main);
    currentCardId_ = CardIdMain;
    tapGestureRecognizer()->setEnabled(false);
  }
  // The stack opens showing the left card, when one is set.
  slideCard_animated(CardIdLeft, false);
  hasLaunched_ = true;
  std::weak_ptr<GBCardStackController> weak = selfStack();
  // The notification clears hasLaunched_, so the next appearance keeps the open side.
  pf::NotificationCenter::shared().addObserver(kFirstLaunchDismissGuideView, weak,
                                               [weak](const pf::Notification& n) {
                                                 if (auto s = weak.lock()) s->launchAction(n);
                                               });
}

void GBCardStackController::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  // Every appearance after viewDidLoad closes any open side without animation, except the first
  // one after launchAction cleared the flag.
  if (hasLaunched_) restoreMainCardWithAnimation(false);
  hasLaunched_ = true;
}
