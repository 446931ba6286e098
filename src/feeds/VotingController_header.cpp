// The contest screen's table header: the banner, the viewer's panel and the countdown.
#include <cstdio>

#include "app/AppImages.h"
#include "app/KLNavigationController.h"
#include "camera/VoicePlayer.h"
#include "common/Hex.h"
#include "common/WebCache.h"
#include "feeds/FeedSupport.h"
#include "feeds/VotingBanner.h"
#include "feeds/VotingController.h"
#include "feeds/VotingRankController.h"
#include "model/EntityText.h"
#include "net/Command.h"
#include "platform/core/run_loop.h"
#include "platform/gfx/text.h"

namespace {

constexpr std::uint32_t kYellow = 0xFFFFF000;

// Builds a white 13-point caption on a clear background for the fixed text of the panels. The
// caller adds it to its parent.
std::shared_ptr<pf::Label> staticLabel(const pf::Rect& frame, const std::string& text) {
  auto l = pf::Label::create(frame);
  l->setBackgroundColor(pf::Color::clear());
  l->setTextColor(pf::Color::white());
  l->setFont(pf::Font::system(13));
  l->setText(text);
  return l;
}

// Like staticLabel, but size and colour are chosen. The panels keep these labels in lbTime_ and
// lbCount_ so that autoCountDown can rewrite them later.
std::shared_ptr<pf::Label> valueLabel(const pf::Rect& frame, const std::string& text, double size, pf::Color colour) {
  auto l = pf::Label::create(frame);
  l->setBackgroundColor(pf::Color::clear());
  l->setTextColor(colour);
  l->setFont(pf::Font::system(size));
  l->setText(text);
  return l;
}

// The width of a one-line text cut at the tail within `box`.
double textWidth(const std::string& text, const pf::Font& font, pf::Size box) {
  // A one-line style with tail truncation is measured inside box. The width is used to place the
  // caption that follows a value label.
  pf::ParagraphStyle oneLine;
  oneLine.lineBreakMode = pf::LineBreakMode::TruncateTail;
  oneLine.numberOfLines = 1;
  return pf::measureText(text, font, box, oneLine).width;
}

}  // namespace

// Empty pages return at once, leaving topData_, the title, the header and the banner as they were.
// Otherwise the last page stands for the running contest, and its stranger, gender, statusOfJoin
// and votingStatus choose the header height and which panel is built. Example: a viewer with
// stranger and gender not "1", an accepted entry and the voting step gets kPanelHeight 303, the
// voting panel and the one-second countdown.
void VotingController::buildHeader(std::vector<std::shared_ptr<VotingBanner>> pages) {
  if (pages.empty()) return;
  topData_ = std::move(pages);
  const VotingBanner& b = *topData_.back();
  if (auto nav = std::dynamic_pointer_cast<KLNavigationController>(navigationController())) nav->setTitle(b.votingName);
  setTitle(b.votingName);

  const double width = view()->bounds().width();
  headView_ = pf::View::create({});
  headView_->setBackgroundColor(pf::Color::clear());

  const std::string& S = b.stranger;
  const std::string& J = b.statusOfJoin;
  const std::string& P = b.votingStatus;
  // Only these three steps get a height from the branches below. For a viewer who is not a
  // stranger and whose gender is not "1", any other step leaves chosen false.
  const bool known = P == kContestStepEntry || P == kContestStepVoting || P == kContestStepOver;
  // Passing false to the three builders only tears down, so this clears every panel field.
  const auto removeAll = [this] {
    addJoinView(false);
    addInfoView(false);
    addTouPiaoView(false);
  };
  double height = 0;
  bool chosen = true;
  // For a stranger, the join bar shows only while entries are open. Its height is 188, which is
  // the 148 banner plus the 40-point bar placed at y 148.
  if (S == "1") {
    if (P == kContestStepEntry) {
      height = kJoinHeight;
      headView_->setFrame({0, 0, width, height});
      addJoinView(true);
    } else if (known) {
      height = kBannerHeight;
      headView_->setFrame({0, 0, width, height});
      removeAll();
    } else {
      chosen = false;
    }
  } else if (b.gender == "1") {
    height = kBannerHeight;
    headView_->setFrame({0, 0, width, height});
  } else if (!known) {
    chosen = false;
  } else if (J == kContestEntryNone) {
    height = P == kContestStepEntry ? kJoinHeight : kBannerHeight;
    headView_->setFrame({0, 0, width, height});
    if (P == kContestStepEntry) addJoinView(true);
    else removeAll();
  } else if (J == kContestEntryAccepted) {
    height = P == kContestStepOver ? kBannerHeight : kPanelHeight;
    headView_->setFrame({0, 0, width, height});
    if (P == kContestStepEntry) {
      addInfoView(true);
      beginTimer();
    } else if (P == kContestStepVoting) {
      addTouPiaoView(true);
      beginTimer();
    } else {
      removeAll();
    }
  } else if (J == kContestEntryReviewing || J == kContestEntryRejected) {
    height = P == kContestStepEntry ? kPanelHeight : kBannerHeight;
    headView_->setFrame({0, 0, width, height});
    if (P != kContestStepEntry) {
      removeAll();
    } else {
      if (J == kContestEntryReviewing) checkPicture();
      else checkPictureFail();
      beginTimer();
    }
  } else {
    chosen = false;
  }
  // A state the table does not know still keeps the banner clear of the first rows.
  if (!chosen) headView_->setFrame({0, 0, width, kBannerHeight});

  // The header is attached only if the table already exists; it is not created here.
  if (listView_) listView_->setTableHeaderView(headView_);

  // The old banner's timer is stopped before the banner is replaced, so the dropped banner no
  // longer keeps a running timer.
  if (topBanner_) topBanner_->stopTimer();
  // The banner fills the top 148 points of every header. The join bar starts at y 148 and the
  // panels at y 153.
  topBanner_ = NQCycleScrollView::initWithFrame({0, 0, width, kBannerHeight});
  topBanner_->setEdgeDistance(false);
  // The banner gets its page count from numberOfCycleScrollView and its pictures from
  // requestIamge_withIndex.
  topBanner_->setViewDelegate(std::static_pointer_cast<NQCycleScrollViewDelegate>(self()));
  headView_->addSubview(topBanner_);
}

// ---- Panels

void VotingController::addJoinView(bool add) {
  // The old bar is always torn down first. So false is the removal path, and calling with true
  // twice still leaves a single bar.
  if (btnJoin_) btnJoin_->removeFromSuperview();
  if (bgJoin_) bgJoin_->removeFromSuperview();
  btnJoin_.reset();
  bgJoin_.reset();
  if (!add || !headView_) return;
  // The bar has a fixed width of 320 and sits right under the 148-point banner.
  bgJoin_ = pf::ImageView::create(pf::Rect{0, 148, 320, 40});
  bgJoin_->setImage(AppImages::named("zq_huodong_bg@2x.png"));
  bgJoin_->setUserInteractionEnabled(true);
  headView_->addSubview(bgJoin_);
  btnJoin_ = pf::Button::create(pf::ButtonType::Custom, {107, 4, 107, 32});
  btnJoin_->setTitle("立即参加", pf::ControlState::Normal);
  btnJoin_->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  btnJoin_->setBackgroundImage(AppImages::named("zq_huodong_button_join_normal@2x.png"), pf::ControlState::Normal);
  btnJoin_->setBackgroundImage(AppImages::named("zq_huodong_button_join_click@2x.png"), pf::ControlState::Highlighted);
  // The controller is captured weakly, so the button does not keep it alive. A tap after it is
  // gone does nothing.
  std::weak_ptr<VotingController> weak = self();
  btnJoin_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->doJoin(); }, pf::ControlEvent::TouchUpInside);
  bgJoin_->addSubview(btnJoin_);
}

// Empties the panel and then removes it, and drops the label, thumbnail and panel fields. When
// clearButtons is false, btnChange_ and btnBack_ keep their objects.
void VotingController::removePanel(bool clearButtons) {
  if (bgBaoming_) {
    // The list is copied before the loop because each removal changes the panel's own subview
    // list.
    const auto subviews = bgBaoming_->subviews();
    for (const auto& sub : subviews) sub->removeFromSuperview();
    bgBaoming_->removeFromSuperview();
  }
  lbCount_.reset();
  lbTime_.reset();
  thumbail_.reset();
  bgBaoming_.reset();
  if (clearButtons) {
    btnChange_.reset();
    btnBack_.reset();
  }
}

// The panel spans y 153 to 303 (153 + 150), so it ends at the bottom of the 303-point header.
// headView_ must already exist.
void VotingController::addPanelBase(const VotingBanner& b) {
  bgBaoming_ = pf::ImageView::create(pf::Rect{6, 153, 308, 150});
  bgBaoming_->setImage(AppImages::named("zq_huodong_bg_mypic@2x.png"));
  bgBaoming_->setUserInteractionEnabled(true);
  headView_->addSubview(bgBaoming_);
  thumbail_ = pf::Button::create(pf::ButtonType::Custom, {15, 25, 100, 100});
  // The thumbnail is for display only, so taps on it do nothing.
  thumbail_->setUserInteractionEnabled(false);
  thumbail_->setImageEdgeInsets({3, 3, 3, 3});
  thumbail_->setBackgroundImage(AppImages::named("zq_huodong_bg_head@2x.png"), pf::ControlState::Normal);
  // The same 194x194 size string feeds both the image URL and the cache path, so the cached file
  // matches the download.
  const std::string size = Command::currentWidth_height_targetWidth_height(b.headWidth, b.headHeight, 194, 194);
  WebCache::setImage_acesce_filePath_thread(
      thumbail_, Command::getImageUrlWithID_imageSize_isEdit_isHead(b.headImage, size, true, true), nullptr,
      Command::getFilePathForPhoto_imageSize(b.headImage, size), true);
  bgBaoming_->addSubview(thumbail_);
}

// Adds the button to bgBaoming_, so addPanelBase must run first. The caller wires up the action.
std::shared_ptr<pf::Button> VotingController::panelButton(const pf::Rect& frame, const std::string& title,
                                                          const char* normal, const char* highlighted) {
  auto button = pf::Button::create(pf::ButtonType::Custom, frame);
  button->setTitle(title, pf::ControlState::Normal);
  button->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
  button->setFont(pf::Font::boldSystem(14));
  button->setBackgroundImage(AppImages::named(normal), pf::ControlState::Normal);
  button->setBackgroundImage(AppImages::named(highlighted), pf::ControlState::Highlighted);
  bgBaoming_->addSubview(button);
  return button;
}

// Builds two caption rows 36 points apart. lbTime_ gets closingOfEntries, which autoCountDown
// rewrites every second; lbCount_ gets the join count.
void VotingController::addEntryLabels(const VotingBanner& b, double y) {
  bgBaoming_->addSubview(staticLabel({135, y, 80, 30}, "距离开始投票"));
  lbTime_ = valueLabel({215, y, 85, 30}, b.closingOfEntries, 13, Hex::colorWithHex(kYellow));
  bgBaoming_->addSubview(lbTime_);
  bgBaoming_->addSubview(staticLabel({135, y + 36, 30, 30}, "已有"));
  lbCount_ = valueLabel({164, y + 36, 70, 30}, b.joinCount, 13, Hex::colorWithHex(kYellow));
  bgBaoming_->addSubview(lbCount_);
  // The trailing caption follows the measured count. Example: a count 20 points wide puts it at x
  // 164 + 20 + 2 = 186.
  const double x = 164 + textWidth(b.joinCount, lbCount_->font(), {70, 30}) + 2;
  bgBaoming_->addSubview(staticLabel({x, y + 36, 68, 30}, "人参与活动"));
}

// removePanel(true) runs first, so false only clears. Building also needs a last page and an
// existing headView_.
void VotingController::addInfoView(bool add) {
  removePanel(true);
  auto b = lastPage();
  if (!add || !b || !headView_) return;
  addPanelBase(*b);
  std::weak_ptr<VotingController> weak = self();
  btnChange_ = panelButton({135, 97, 70, 30}, "更换照片", "zq_huodong_button_changepic_normal@2x.png",
                           "zq_huodong_button_changepic_click@2x.png");
  btnChange_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->doJoin(); }, pf::ControlEvent::TouchUpInside);
  btnBack_ = panelButton({220, 97, 70, 30}, "退出活动", "zq_huodong_button_bowout_normal@2x.png",
                         "zq_huodong_button_bowout_click@2x.png");
  btnBack_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->quitVoting(); }, pf::ControlEvent::TouchUpInside);
  // The rows at y 20 and 56 sit above the button row at y 97.
  addEntryLabels(*b, 20);
}

// The under-review panel has no buttons, so its rows drop to y 40 and 76.
void VotingController::checkPicture() {
  removePanel(true);
  auto b = lastPage();
  if (!b || !headView_) return;
  addPanelBase(*b);
  auto mark = pf::ImageView::create(pf::Rect{51, 3, 46, 46});
  mark->setImage(AppImages::named("mark_audit@2x.png"));
  // The 46-point mark sits at the top-right of the 100-point thumbnail (51 + 46 = 97).
  thumbail_->addSubview(mark);
  addEntryLabels(*b, 40);
}

// A rejected entry gets one re-upload button, which reuses doJoin, and no quit button.
void VotingController::checkPictureFail() {
  removePanel(true);
  auto b = lastPage();
  if (!b || !headView_) return;
  addPanelBase(*b);
  auto mark = pf::ImageView::create(pf::Rect{51, 3, 46, 46});
  mark->setImage(AppImages::named("mark_fail@2x.png"));
  thumbail_->addSubview(mark);
  std::weak_ptr<VotingController> weak = self();
  btnChange_ = panelButton({135, 97, 70, 30}, "重新上传", "zq_huodong_button_changepic_normal@2x.png",
                           "zq_huodong_button_changepic_click@2x.png");
  btnChange_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->doJoin(); }, pf::ControlEvent::TouchUpInside);
  addEntryLabels(*b, 20);
}

// In the voting panel lbTime_ holds the rank and lbCount_ holds the voting time left. That second
// label is the one autoCountDown updates during the voting step.
void VotingController::addTouPiaoView(bool add) {
  removePanel(false);
  auto b = lastPage();
  if (!add || !b || !headView_) return;
  addPanelBase(*b);
  bgBaoming_->addSubview(staticLabel({135, 20, 70, 30}, "你的排名："));
  // When rank's integer value is 0, a placeholder text is shown instead of the number.
  lbTime_ = valueLabel({205, 20, 85, 30}, EntityText::intValue(b->rank) != 0 ? b->rank : "暂无排名", 14,
                       pf::Color::white());
  bgBaoming_->addSubview(lbTime_);
  bgBaoming_->addSubview(staticLabel({135, 56, 80, 30}, "剩余投票时间"));
  lbCount_ = valueLabel({215, 56, 70, 30}, b->votingEnds, 13, Hex::colorWithHex(kYellow));
  lbCount_->setTextAlignment(pf::TextAlignment::Center);
  bgBaoming_->addSubview(lbCount_);
  bgBaoming_->addSubview(staticLabel({135, 96, 50, 30}, "已获得"));
  auto ticket = valueLabel({181, 96, 60, 30}, b->ticket, 13, pf::Color::white());
  bgBaoming_->addSubview(ticket);
  // Example: a vote count 15 points wide puts its caption at x 181 + 15 + 3 = 199.
  const double x = 181 + textWidth(b->ticket, ticket->font(), {60, 30}) + 3;
  bgBaoming_->addSubview(staticLabel({x, 96, 60, 30}, "张投票"));
}

// ---- Countdown

void VotingController::beginTimer() {
  // Any running timer is stopped first, so only one countdown ever ticks.
  stopTimer();
  std::weak_ptr<VotingController> weak = self();
  // The timer repeats every second and holds the controller weakly. Ticks after the controller is
  // gone do nothing.
  countDown_ = pf::Timer::schedule(1.0, true, [weak](pf::Timer&) {
    if (auto s = weak.lock()) s->autoCountDown();
  });
}

// With no timer this only resets an empty pointer.
void VotingController::stopTimer() {
  if (countDown_) countDown_->invalidate();
  countDown_.reset();
}

bool VotingController::isTimerRunning() const { return countDown_ && countDown_->isValid(); }

// Both strings are recomputed from the interval fields on every tick, whatever the panel. Only the
// label the current panel shows is then rewritten.
void VotingController::autoCountDown() {
  auto b = lastPage();
  if (!b) return;
  b->closingOfEntries = VotingBanner::countTime(EntityText::doubleValue(b->entriesInterval));
  b->votingEnds = VotingBanner::countTime(EntityText::doubleValue(b->votingInterval));
  const std::string& J = b->statusOfJoin;
  const std::string& P = b->votingStatus;
  // These viewers have no countdown label in their header.
  if (b->stranger == "1" || b->gender == "1" || J == kContestEntryNone) return;
  if (J == kContestEntryAccepted) {
    // During the entry step lbTime_ is the countdown to voting. During the voting step lbCount_ is
    // the voting time left, because lbTime_ then holds the rank.
    if (P == kContestStepEntry && lbTime_) lbTime_->setText(b->closingOfEntries);
    else if (P == kContestStepVoting && lbCount_) lbCount_->setText(b->votingEnds);
  } else if (J == kContestEntryReviewing || J == kContestEntryRejected) {
    if (P == kContestStepEntry && lbTime_) lbTime_->setText(b->closingOfEntries);
  }
}

// ---- Banner

std::optional<int> VotingController::numberOfCycleScrollView() { return static_cast<int>(topData_.size()); }

// Cuts a full-width band with a 640:276 ratio, centred vertically, with cut_x always 0. Example: a
// 1280x800 picture gives k = 552, cut_y = (800 - 552) * 0.5 = 124, cut_w 1280 and cut_h 552.
std::string VotingController::bannerSize(const VotingBanner& t) {
  const float k = t.imageWidth / 640.0f * 276.0f;
  char size[160];
  std::snprintf(size, sizeof size, "b%i_%i&cut_x=%f&cut_y=%f&cut_w=%f&cut_h=%f", 640, 276, 0.0,
                static_cast<double>((t.imageHeight - k) * 0.5f), static_cast<double>(t.imageWidth),
                static_cast<double>(k));
  return size;
}

// Always returns true, even for a null page or an index out of range.
bool VotingController::requestIamge_withIndex(const std::shared_ptr<pf::Button>& page, int index) {
  if (!page) return true;
  page->imageView()->setContentMode(pf::ViewContentMode::Center);
  if (auto square = page->viewWithTag(NQCycleScrollView::kSquareTag)) {
    square->setHidden(true);
    square->setUserInteractionEnabled(false);
  }
  // Styling and hiding the square come before this check, so an out-of-range index still gets a
  // styled page but no picture.
  if (index < 0 || index >= static_cast<int>(topData_.size())) return true;
  const VotingBanner& t = *topData_[static_cast<std::size_t>(index)];
  const std::string size = bannerSize(t);
  WebCache::setBackgroundImage_acesce_filePath_thread(
      page, Command::getImageUrlWithID_imageSize_isEdit_isHead(t.imageID, size, true, false),
      AppImages::named("zq_huodong_bg_pic@2x.png"), Command::getFilePathForPhoto_imageSize(t.imageID, size), false);
  return true;
}

// Opens the ranking only when there are at least two pages, and stops voice playback when it opens
// it.
void VotingController::cycleView_didSelectAtIndex(NQCycleScrollView&, int index) {
  if (index < 0 || index >= static_cast<int>(topData_.size()) || topData_.size() < 2) return;
  auto rank = VotingRankController::init();
  rank->setVotingID(topData_[static_cast<std::size_t>(index)]->oldVotingID);
  FeedSupport::pushOnRoot(rank);
  VoicePlayer::instance()->stopPlayingAndCleanBtn();
}
