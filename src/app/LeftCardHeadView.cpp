/*
 * Builds and fills the side menu's header. loadFromLayout lays out the background, the round
 * avatar and the name and signature labels. initView adds the counter buttons, the badges and the
 * rose-record controls. UpdateHeadView_notificationData fills them from a profile and a counter
 * set. Each counter button's action zeroes its count in the shared KLMessageData store, lights or
 * dims the main card's prompt icon from the counts that remain, then asks the page delegate to
 * switch screens. Call in that order: initView needs the shared_ptr that loadFromLayout returns,
 * and the update methods use the buttons initView creates.
 */
#include "app/LeftCardHeadView.h"

#include <cstdio>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/GBCardStackController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "app/MyRecommendController.h"
#include "common/KLConstants.h"
#include "common/WebCache.h"
#include "gifts/KLGiftSentViewController.h"
#include "messages/KLMessageData.h"
#include "model/EntityText.h"
#include "net/Command.h"
#include "platform/core/notification_center.h"
#include "platform/core/value.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tap_gesture.h"
#include "platform/ui/window.h"
#include "stats/LoggerManager.h"

namespace {

using EntityText::intValue;

// All four counter buttons share this top edge.
constexpr double kButtonY = 213;

// A 32×40 counter button at x, with one image each for the normal, highlighted and selected
// states.
std::shared_ptr<PromptButton> counterButton(double x, const char* normal, const char* highlighted,
                                            const char* selected) {
  auto b = PromptButton::initWithFrame(pf::Rect(x, kButtonY, 32, 40));
  b->setImage(AppImages::named(normal), pf::ControlState::Normal);
  b->setImage(AppImages::named(highlighted), pf::ControlState::Highlighted);
  b->setImage(AppImages::named(selected), pf::ControlState::Selected);
  return b;
}

// Moves a view horizontally, keeping its y and size.
void moveX(pf::View& v, double x) {
  auto f = v.frame();
  v.setFrame(pf::Rect(x, f.y(), f.width(), f.height()));
}

// Null when the application delegate is not a KalimoraAppDelegate.
std::shared_ptr<MainControl> mainCard() {
  auto app = KalimoraAppDelegate::appDelegate();
  return app ? app->mainController() : nullptr;
}

}  // namespace

std::shared_ptr<LeftCardHeadView> LeftCardHeadView::loadFromLayout() {
  // 320 wide and kLayoutHeight tall, on a dark background.
  auto h = std::shared_ptr<LeftCardHeadView>(new LeftCardHeadView(pf::Rect(0, 0, 320, kLayoutHeight)));
  h->setBackgroundColor(pf::Color(0xFF242527u));
  h->headerImageView = pf::ImageView::create(h->bounds());
  h->headerImageView->setImage(AppImages::named("bg_head_70px.png"));
  // The background image follows the view's size.
  h->headerImageView->setAutoresizingMask(pf::Autoresizing::FlexibleWidth | pf::Autoresizing::FlexibleHeight);
  h->addSubview(h->headerImageView);
  // Centred over the part of the menu that the open main card leaves uncovered (264 points).
  h->avartaImageView = pf::ImageView::create(pf::Rect(92, 50, 80, 80));
  // A radius of half the 80-point side, with clipping, makes the avatar round.
  h->avartaImageView->layer().cornerRadius = 40;
  h->avartaImageView->setClipsToBounds(true);
  // Needed for the tap gesture that addTapGesClick attaches to the avatar.
  h->avartaImageView->setUserInteractionEnabled(true);
  h->addSubview(h->avartaImageView);
  // Spans 0–264, the strip the avatar centres over: 92 + 80/2 = 132 = 264/2.
  h->nickNameLabel = pf::Label::create(pf::Rect(0, 136, 264, 24));
  h->nickNameLabel->setTextAlignment(pf::TextAlignment::Center);
  h->nickNameLabel->setFont(pf::Font::boldSystem(17));
  h->nickNameLabel->setTextColor(pf::Color::white());
  h->addSubview(h->nickNameLabel);
  // 20 + 224/2 = 132, centred on the same strip.
  h->signatureLabel = pf::Label::create(pf::Rect(20, 162, 224, 22));
  h->signatureLabel->setTextAlignment(pf::TextAlignment::Center);
  h->signatureLabel->setFont(pf::Font::system(12));
  h->signatureLabel->setTextColor(pf::Color(0xFFA0A0A0u));
  h->addSubview(h->signatureLabel);
  return h;
}

void LeftCardHeadView::initView() {
  // Needs the view already held by a shared_ptr, as loadFromLayout's result is; otherwise
  // shared_from_this fails.
  std::weak_ptr<LeftCardHeadView> weak = std::static_pointer_cast<LeftCardHeadView>(shared_from_this());
  // Wires a button's TouchUpInside to a member action and adds the button as a subview; the
  // handler holds the view weakly and does nothing once it is gone.
  auto on = [&](const std::shared_ptr<pf::Button>& b, void (LeftCardHeadView::*action)()) {
    b->addTarget(weak, [weak, action] {
      if (auto s = weak.lock()) ((*s).*action)();
    }, pf::ControlEvent::TouchUpInside);
    addSubview(b);
  };
  commentButton = counterButton(26, "zq_icon_commente_no prompt.png", "zq_icon_comment_prompt_click.png",
                                "zq_icon_comment_prompt.png");
  on(commentButton, &LeftCardHeadView::handleCommentButtonAction);
  privateMsgButton = counterButton(116, "zq_icon_mail_no prompt.png", "zq_icon_mail_prompt_click.png",
                                   "zq_icon_mail_prompt.png");
  on(privateMsgButton, &LeftCardHeadView::handlePrivateMsgButtonAction);
  kissButton = counterButton(202, "zq_icon_love_no prompt.png", "zq_icon_love_prompt_click.png",
                             "zq_icon_love_prompt.png");
  on(kissButton, &LeftCardHeadView::handleKissButtonAction);
  // Placed at 208 but hidden until a profile with a false sex flag shows it.
  giftButton = counterButton(208, "zq_icon_no_persent.png", "zq_icon_persent_click.png", "zq_icon_persent.png");
  giftButton->setHidden(true);
  on(giftButton, &LeftCardHeadView::handleGiftButtonAction);

  // Hidden 20×20 badges on row y 188; refreshTitleImageView_roleCount_isRealName chooses which to
  // show and where.
  auto badge = [&](double x, const char* picture) {
    auto v = pf::ImageView::create(pf::Rect(x, 188, 20, 20));
    if (picture) v->setImage(AppImages::named(picture));
    v->setHidden(true);
    addSubview(v);
    return v;
  };
  // No picture yet: it is picked from the title number when shown.
  titleImageView = badge(88, nullptr);
  roleImageView = badge(122, "zq_icon_star.png");
  isRealNameImageView = badge(156, "zq_icon_star_V.png");

  // The recommend button is created only for this channel id; otherwise recommendButton stays
  // null.
  if (LoggerManager::sharedLoggerManager()->channelID() == "1099a") {
    auto picture = AppImages::named("zq_icon_recommend.png");
    // Sized to its picture, 32×32 when the picture is missing.
    pf::Size s = picture ? picture->size() : pf::Size{32, 32};
    recommendButton = pf::Button::create(pf::ButtonType::Custom, pf::Rect(8, 10, s.width, s.height));
    recommendButton->setBackgroundImage(picture, pf::ControlState::Normal);
    on(recommendButton, &LeftCardHeadView::handleRecommendButtonAction);
  }

  // The rose-record button, selected while roses can still be sent (see
  // UpdateHeadView_notificationData).
  giftRecordButton = pf::Button::create(pf::ButtonType::Custom, pf::Rect(217, 5, 32, 40));
  giftRecordButton->setBackgroundImage(AppImages::named("zq_icon_persent_no prompt"), pf::ControlState::Normal);
  giftRecordButton->setBackgroundImage(AppImages::named("zq_icon_persent_prompt_click"),
                                       pf::ControlState::Highlighted);
  giftRecordButton->setBackgroundImage(AppImages::named("zq_icon_persent_prompt"), pf::ControlState::Selected);
  on(giftRecordButton, &LeftCardHeadView::giftRecordAction);

  giftRecordLabel = pf::Label::create(pf::Rect(137, 8, 77, 30));
  giftRecordLabel->setBackgroundColor(pf::Color::clear());
  giftRecordLabel->setTextColor(pf::Color::fromRGBA(99 / 255.0, 99 / 255.0, 99 / 255.0));
  giftRecordLabel->setFont(pf::Font::boldSystem(11));
  giftRecordLabel->setTextAlignment(pf::TextAlignment::Center);
  // Zero lines lets the text wrap within the 77-point width.
  giftRecordLabel->setNumberOfLines(0);
  addSubview(giftRecordLabel);
}

void LeftCardHeadView::addTapGesClick() {
  auto tap = pf::TapGesture::create();
  // The tap reaches aDelegate_ weakly; once the delegate is gone it does nothing.
  std::weak_ptr<MyPageFirstHeadDelegate> weak = aDelegate_;
  tap->addTarget(weak, [weak](pf::GestureRecognizer& g) {
    if (auto d = weak.lock()) d->handleTapGes(g);
  });
  // The delegate also becomes the gesture's delegate, but only if it implements
  // GestureRecognizerDelegate.
  if (auto d = aDelegate_.lock())
    if (auto gd = std::dynamic_pointer_cast<pf::GestureRecognizerDelegate>(d)) tap->setDelegate(gd);
  avartaImageView->addGestureRecognizer(tap);
}

void LeftCardHeadView::updateTips(const std::shared_ptr<NotificationEntity>& c) {
  // Null counters change nothing.
  if (!c) return;
  commentButton->setPromptNum(intValue(c->replyCount));
  kissButton->setPromptNum(intValue(c->kissCount));
  privateMsgButton->setPromptNum(intValue(c->privateMsgCount));
  long long gifts = 0;
  // The gift count is the sum of six counters; e.g. rose 3 and diamond 1 with the rest 0 give 4.
  for (const std::string* f : {&c->notify_rose, &c->notify_diamond, &c->notify_necklace, &c->notify_crown,
                               &c->notify_car, &c->notify_villa})
    gifts += intValue(*f);
  giftButton->setPromptNum(gifts);
}

void LeftCardHeadView::UpdateHeadView_notificationData(const std::shared_ptr<PersonInfoEntity>& p,
                                                       const std::shared_ptr<NotificationEntity>& c) {
  if (!p) return;
  // A true sex flag hides the gift button and spreads three buttons at 26, 116 and 202; a false
  // one shows four at 20, 82, 145 and 208.
  if (EntityText::boolValue(p->sex)) {
    giftButton->setHidden(true);
    moveX(*commentButton, 26), moveX(*privateMsgButton, 116), moveX(*kissButton, 202);
  } else {
    giftButton->setHidden(false);
    moveX(*commentButton, 20), moveX(*privateMsgButton, 82), moveX(*kissButton, 145), moveX(*giftButton, 208);
  }
  updateTips(c);
  nickNameLabel->setText(p->nick_name);
  signatureLabel->setText(p->signature);
  // No avatar id: the placeholder, not a request for an empty id.
  if (p->head.empty())
    avartaImageView->setImage(AppImages::named("zq_icon_no head.png"));
  else
    WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(
        avartaImageView, Command::getImageUrlWithID_imageSize_isEdit_isHead(p->head, "b160_160", true, true),
        AppImages::named("zq_icon_no head.png"), true);
  char line[128];
  // Formats rose_can_be_sent into the label text; snprintf stops at 127 bytes plus the terminator.
  std::snprintf(line, sizeof line, "你今日还可以送出%s朵玫瑰", p->rose_can_be_sent.c_str());
  giftRecordLabel->setText(line);
  // Selected whenever the text is anything but "0", empty text included.
  giftRecordButton->setSelected(p->rose_can_be_sent != "0");
  refreshTitleImageView_roleCount_isRealName(intValue(p->title), intValue(p->role), intValue(p->isRealName));
}

void LeftCardHeadView::refreshTitleImageView_roleCount_isRealName(int title, int role, int realName) {
  // All three are hidden first, so a badge not shown this time never lingers; an empty nickname
  // leaves them all hidden.
  titleImageView->setHidden(true);
  roleImageView->setHidden(true);
  isRealNameImageView->setHidden(true);
  if (nickNameLabel->text().empty()) return;
  std::vector<std::shared_ptr<pf::ImageView>> shown;
  // A title of 1–3 picks zq_icon_<title>.png, a role of 2–5 shows the star, and realName of
  // exactly 1 shows the V star.
  if (title >= 1 && title <= 3) {
    titleImageView->setImage(AppImages::named("zq_icon_" + std::to_string(title) + ".png"));
    shown.push_back(titleImageView);
  }
  if (role >= 2 && role <= 5) shown.push_back(roleImageView);
  if (realName == 1) shown.push_back(isRealNameImageView);
  // x positions by how many are shown: one at 122, two at 108 and 136, three at 88, 122 and 156,
  // in title, role, realName order; e.g. title 2 with realName 1 puts the title at 108 and the V
  // at 136.
  static const std::vector<std::vector<double>> xs = {{}, {122}, {108, 136}, {88, 122, 156}};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    shown[i]->setFrame(pf::Rect(xs[shown.size()][i], 188, 20, 20));
    shown[i]->setHidden(false);
  }
}

// Clears one counter given as a member pointer: it first checks whether followedCount or any other
// counter is still positive and lights or dims the main card's prompt icon to match, then zeroes
// the field and stores the set back.
void LeftCardHeadView::clearMessageCounter(std::string NotificationEntity::*field) {
  auto store = KLMessageData::shared();
  auto c = store->notificationData();
  // With a true sex flag roses are zeroed first, so they never keep the prompt icon lit.
  if (EntityText::boolValue(LoginManage::instance()->getPersonInfo()->sex)) c->notify_rose = "0";
  bool any = intValue(c->followedCount) > 0;
  for (auto other : {&NotificationEntity::replyCount, &NotificationEntity::privateMsgCount,
                     &NotificationEntity::kissCount, &NotificationEntity::notify_rose,
                     &NotificationEntity::notify_diamond, &NotificationEntity::notify_necklace,
                     &NotificationEntity::notify_crown, &NotificationEntity::notify_car,
                     &NotificationEntity::notify_villa})
    if (other != field && intValue((*c).*other) > 0) any = true;
  if (auto main = mainCard()) main->showPromptIcon(any);
  (*c).*field = "0";
  store->addNotification(c);
}

void LeftCardHeadView::updateCommentButton() {
  // Each update method zeroes its button's number first, then the stored counter.
  commentButton->setPromptNum(0);
  clearMessageCounter(&NotificationEntity::replyCount);
}

void LeftCardHeadView::updatePrivateMsgButton() {
  privateMsgButton->setPromptNum(0);
  clearMessageCounter(&NotificationEntity::privateMsgCount);
}

void LeftCardHeadView::updateKissButton() {
  kissButton->setPromptNum(0);
  clearMessageCounter(&NotificationEntity::kissCount);
}

// Zeroes only notify_rose; the prompt icon stays lit if replies, kisses, private messages or
// follows remain.
void LeftCardHeadView::updateGiftButton() {
  giftButton->setPromptNum(0);
  auto store = KLMessageData::shared();
  auto c = store->notificationData();
  bool any = intValue(c->replyCount) > 0 || intValue(c->kissCount) > 0 || intValue(c->privateMsgCount) > 0 ||
             intValue(c->followedCount) > 0;
  if (auto main = mainCard()) main->showPromptIcon(any);
  c->notify_rose = "0";
  store->addNotification(c);
}

void LeftCardHeadView::handleCommentButtonAction() {
  // The counter is cleared before the screen switch is asked for; the other counter actions follow
  // the same order.
  updateCommentButton();
  if (auto d = pageHeadViewDelegate_.lock()) d->switchToViewController(51);
}

void LeftCardHeadView::handlePrivateMsgButtonAction() {
  updatePrivateMsgButton();
  if (auto d = pageHeadViewDelegate_.lock()) d->switchToViewController(56);
}

void LeftCardHeadView::handleKissButtonAction() {
  updateKissButton();
  if (auto d = pageHeadViewDelegate_.lock()) d->switchToViewController(52);
}

void LeftCardHeadView::handleGiftButtonAction() {
  updateGiftButton();
  if (auto d = pageHeadViewDelegate_.lock()) d->switchToViewController(57);
}

void LeftCardHeadView::handleRecommendButtonAction() {
  // Presents the recommend screen, wrapped in a new navigation controller, over the window's root;
  // without a root, nothing happens.
  auto app = KalimoraAppDelegate::appDelegate();
  auto root = app && app->window() ? app->window()->rootViewController() : nullptr;
  if (!root) return;
  root->presentViewController(pf::NavigationController::create(MyRecommendController::create()), true);
}

// Pushes the sent-gift list for the signed-in uid and posts the guide-dismiss notification;
// without a navigation controller, nothing happens.
void LeftCardHeadView::giftRecordAction() {
  auto app = KalimoraAppDelegate::appDelegate();
  auto nav = app ? app->navigationController() : nullptr;
  if (!nav) return;
  auto gifts = KLGiftSentViewController::init();
  gifts->setType(3);
  gifts->setUid(LoginManage::instance()->uid().value_or(""));
  nav->pushViewController(gifts, true);
  pf::NotificationCenter::shared().post(kFirstLaunchDismissGuideView);
}

void LeftCardHeadView::handleTapGesture(pf::GestureRecognizer& recognizer) {
  // Routes by the tapped view's tag; other tags, a gone delegate or a recognizer without a view do
  // nothing.
  auto d = pageHeadViewDelegate_.lock();
  auto v = recognizer.view();
  if (!d || !v) return;
  if (v->tag() == 885) d->switchToViewController(51);
  else if (v->tag() == 888) d->switchToViewController(52);
}
