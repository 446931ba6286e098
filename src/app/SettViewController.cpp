/*
 * Builds and drives a settings screen as a grouped table whose row texts live in listData_, while
 * a few long-lived controls (two switches, two bind buttons, a version label and two icons) are
 * created once in addListView and handed to whichever reused cell shows their row. viewDidLoad
 * must run first: it makes those controls and the table, and registers the sign-in notifications.
 * The refresh methods then recompute row state on each appearance. The private-message switch
 * sends an HTTP request whose code comes back in requestSucces or requestWrong. Taps on bind
 * buttons, the version row and the sign-out row open alerts, and alertView_clickedButtonAtIndex
 * tells them apart by tag.
 */
#include "app/SettViewController.h"

#include "ShareKit/ShareManager.h"
#include "account/LoginManage.h"
#include "app/AppConfig.h"
#include "app/AppImages.h"
#include "app/FeedbackVC.h"
#include "app/GBCardStackController.h"
#include "app/KLNavigationController.h"
#include "app/KalimoraAppDelegate.h"
#include "app/MainControl.h"
#include "common/FileOperation.h"
#include "feeds/FeedSupport.h"
#include "feeds/UploadItemStore.h"
#include "common/Hex.h"
#include "messages/KLForbidViewController.h"
#include "model/PersonInfoEntity.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "net/VersionHandler.h"
#include "platform/core/notification_center.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/window.h"

namespace {

constexpr char kEnableCode[] = "kPrivateEnableNotification";
constexpr char kDisableCode[] = "kPrivateDisableNotification";
constexpr char kCellId[] = "setCell";
constexpr double kBarHeight = 44;
constexpr double kHudSeconds = 2.0;

void notice(const std::string& text) {
  // Shows nothing when there is no key window; the HUD removes itself after kHudSeconds.
  if (auto window = pf::Application::shared().keyWindow()) pf::Hud::flash(window, text, kHudSeconds, pf::HudStyle::Error);
}

void pushOnRoot(std::shared_ptr<pf::ViewController> screen) {
  auto app = KalimoraAppDelegate::appDelegate();
  // Both the delegate and its navigation controller may be absent, and in that case the screen is
  // dropped without being shown.
  if (auto nav = app ? app->navigationController() : nullptr) nav->pushViewController(std::move(screen), true);
}

}  // namespace

std::shared_ptr<SettViewController> SettViewController::create() {
  // Uses new instead of make_shared because the constructor is protected; the object must be owned
  // by a shared_ptr, since self() relies on shared_from_this.
  return std::shared_ptr<SettViewController>(new SettViewController());
}

SettViewController::~SettViewController() {
  pf::NotificationCenter::shared().removeObserver(weak_from_this());
  // The Tencent Weibo kit outlives the screen; it must not call back into it.
  if (auto tencent = tencentKit_.lock()) {
    auto d = tencent->delegate();
    // Clears the delegate only while it still points at this screen (or is already empty), so a
    // delegate set since by another object is left in place.
    if (!d || d.get() == static_cast<ShareKitDelegate*>(this)) tencent->setDelegate({});
  }
}

std::shared_ptr<SettViewController> SettViewController::self() {
  return std::static_pointer_cast<SettViewController>(shared_from_this());
}

std::shared_ptr<ShareKitInterface> SettViewController::kit(int type) const {
  // Looks the kit up on every call rather than caching it, so each use sees the manager's current
  // instance for that type.
  return ShareManager::sharedShareManager()->getShareKitByType(type);
}

void SettViewController::viewDidLoad() {
  GBCardViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(Hex::colorWithHex(0xFFFAF9F7));
  const pf::Rect b = v->bounds();
  // Shortens the view by the bar height before the table is sized from these bounds in
  // addListView.
  v->setFrame({0, 0, b.width(), b.height() - 44});
  addListView();
  auto& centre = pf::NotificationCenter::shared();
  std::weak_ptr<SettViewController> weak = self();
  // Each handler captures a weak pointer, so a notification arriving after the screen is gone does
  // nothing; the destructor also removes the observer.
  centre.addObserver(kSuccesForLogin, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->rfreshLoginView();
  });
  centre.addObserver(kShareLoginSucces, weak, [weak](const pf::Notification& n) {
    if (auto s = weak.lock()) s->shareKitLoginSuccess(n.userInfo);
  });
  // Runs after addListView, so the title bar is added after the table and sits above it.
  initSubTabView();
}

void SettViewController::addListView() {
  auto v = view();
  const double width = v->bounds().width();
  imageView_ = pf::ImageView::create({0, 0, 27, 16});
  imageView_->setImage(AppImages::named("icon_new.png"));
  std::weak_ptr<SettViewController> weak = self();
  switchClear_ = pf::Switch::create();
  // Control targets capture the screen weakly, so the switches do not keep their owner alive.
  switchClear_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->switchAction(); }, pf::ControlEvent::ValueChanged);
  switchPrivate_ = pf::Switch::create();
  switchPrivate_->addTarget(weak, [weak] { if (auto s = weak.lock()) s->switchPrivate(); }, pf::ControlEvent::ValueChanged);
  loginView_ = pf::ImageView::create({0, 0, 19, 21});
  loginView_->setImage(AppImages::named("zqiconoutoff.png"));
  // The login row's text is fixed here from the session at build time; after that only
  // refreshLoginCell changes it.
  listData_ = {{"照片自动保存至本地", "接收私信", "黑名单", "清除缓存"},
               {"新浪微博", "腾讯微博"},
               {"意见反馈", "喜欢，就支持我们吧", "版本"},
               {LoginManage::instance()->isLogin() ? "退出" : "登录"}};
  // The table starts below the kBarHeight title bar and fills the rest; its flexible height
  // follows later resizes of the view.
  listView_ = pf::TableView::create({0, kBarHeight, width, v->bounds().height() - kBarHeight}, pf::TableViewStyle::Grouped);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setShowsVerticalScrollIndicator(false);
  listView_->setShowsHorizontalScrollIndicator(false);
  listView_->setAutoresizingMask(pf::Autoresizing::FlexibleHeight);
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self()));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self()));
  v->addSubview(listView_);

  // Tag 0 marks the Sina button and tag 1 the Tencent button; bindBtnClicked dispatches on these
  // same tags.
  auto makeBind = [&](int tag) {
    auto button = pf::Button::create(pf::ButtonType::Custom, {0, 0, 51, 31});
    button->setFont(pf::Font::boldSystem(12));
    button->setTag(tag);
    // The button captures itself weakly in its own action, because a strong capture would make the
    // button own itself.
    std::weak_ptr<pf::Button> weakButton = button;
    button->addTarget(
        weak,
        [weak, weakButton] {
          auto s = weak.lock();
          auto b = weakButton.lock();
          if (s && b) s->bindBtnClicked(b);
        },
        pf::ControlEvent::TouchUpInside);
    return button;
  };
  sinaBindBtn_ = makeBind(0);
  tencentBindBtn_ = makeBind(1);
  versionLabel_ = pf::Label::create();
  versionLabel_->setBackgroundColor(pf::Color::clear());
  versionLabel_->setFont(pf::Font::system(16));
  versionLabel_->setText("v" + VersionHandler::getCurrentVersion());
}

void SettViewController::initSubTabView() {
  const double width = view()->bounds().width();
  subTabView_ = FeedSupport::titleBar(width, kBarHeight, "设置");
  view()->addSubview(subTabView_);
}

void SettViewController::viewWillAppear(bool animated) {
  refreshShareBindCell();
  refreshPrivateEnable();
  refreshVersionTips();
  GBCardViewController::viewWillAppear(animated);
}

void SettViewController::viewAppearForCard() {
  // The main card adds this view without the appearance calls: what viewWillAppear recomputes is
  // recomputed here too, so the switch never shows a state the server does not hold.
  refreshShareBindCell();
  refreshPrivateEnable();
  refreshVersionTips();
  rfreshLoginView();
}

void SettViewController::rfreshLoginView() {
  refreshLoginCell(LoginManage::instance()->isLogin() ? "退出" : "登录");
}

void SettViewController::refreshLoginCell(const std::string& text) {
  // Updates the model as well as any visible cell, so a later reload keeps the new text; a missing
  // section or row is skipped.
  if (listData_.size() > SectionLogin && !listData_[SectionLogin].empty()) listData_[SectionLogin][0] = text;
  if (auto cell = cellAt({SectionLogin, 0})) cell->textLabel()->setText(text);
}

void SettViewController::refreshShareBindCell(int) {
  // Ignores its argument; a full reload makes cellForRow recompute both bind buttons from the
  // kits' auth state.
  if (listView_) listView_->reloadData();
}

void SettViewController::refreshPrivateEnable() {
  if (!switchPrivate_) return;
  // Reads the stored personal info, and any nonzero integer value turns the switch on.
  switchPrivate_->setOn(pf::Value(LoginManage::instance()->getPersonInfo()->privateEnable).asInt() != 0);
}

void SettViewController::refreshVersionTips() {
  // Acts only when the table returns a cell for the version row; otherwise cellForRow sets the
  // icon when the row is drawn.
  if (auto cell = cellAt({SectionOther, 2}))
    cell->setAccessoryView(VersionHandler::sharedVersionHandler()->isNeedUpdate() ? imageView_ : nullptr);
}

std::shared_ptr<pf::TableViewCell> SettViewController::cellAt(pf::IndexPath ip) const {
  return listView_ ? listView_->cellForRowAtIndexPath(ip) : nullptr;
}

// ---- Table.

int SettViewController::tableView_numberOfRowsInSection(pf::TableView&, int section) {
  // Out-of-range sections yield zero rows, which keeps cellForRow from indexing past listData_.
  return section >= 0 && section < static_cast<int>(listData_.size()) ? static_cast<int>(listData_[section].size()) : 0;
}

std::optional<double> SettViewController::tableView_heightForHeaderInSection(pf::TableView&, int section) {
  // The login section gets no header space; each of the other three gets 25 points.
  return section == SectionLogin ? 0.0 : 25.0;
}

std::shared_ptr<pf::View> SettViewController::tableView_viewForHeaderInSection(pf::TableView&, int section) {
  static const char* headers[] = {"    功能设置", "    分享账号管理", "    其他"};
  // The headers array has one entry per section before SectionLogin, and this guard keeps the
  // index inside it.
  if (section < 0 || section >= SectionLogin) return nullptr;
  auto label = pf::Label::create({0, 10, 200, 25});
  label->setBackgroundColor(pf::Color::clear());
  label->setFont(pf::Font::boldSystem(14));
  label->setTextColor(Hex::colorWithHex(0xFF999999));
  label->setText(headers[section]);
  return label;
}

std::shared_ptr<pf::TableViewCell> SettViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  // Cells are reused, so every accessory and label is reset below instead of only when the cell is
  // created.
  auto cell = tv.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) {
    cell = pf::TableViewCell::create(pf::TableViewCellStyle::Default, kCellId);
    cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(pf::Color::clear());
    cell->textLabel()->setTextColor(pf::Color::black());
    cell->textLabel()->setFont(pf::Font::boldSystem(16));
  }
  cell->setAccessoryType(pf::TableViewCellAccessoryType::DisclosureIndicator);
  // Indexes without a check, relying on the table to ask only for rows counted by
  // tableView_numberOfRowsInSection.
  cell->textLabel()->setText(listData_[ip.section][ip.row]);
  // Stays null for rows without a control, so a reused cell drops the accessory it had for another
  // row.
  std::shared_ptr<pf::View> accessory;
  const bool versionRow = ip.section == SectionOther && ip.row == 2;
  if (ip.section == SectionFunctions) {
    if (ip.row == 0) {
      switchClear_->setOn(FileOperation::getDefaultImageStore());
      accessory = switchClear_;
    } else if (ip.row == 1) {
      accessory = switchPrivate_;
    }
  } else if (ip.section == SectionShare) {
    if (ip.row == 0) {
      auto session = LoginManage::instance();
      // The Sina button is hidden when the current session signed in with the "sina" login type;
      // otherwise its look follows the kit's auth state.
      const bool sinaAccount = session->isLogin() && session->loginType().value_or("") == "sina";
      if (sinaAccount) {
        sinaBindBtn_->setHidden(true);
      } else {
        // Only an isAuthValid() result of exactly 1 counts as bound; any other value shows the
        // bind look.
        if (kit(ShareKitTypeSinaWeibo)->isAuthValid() == 1) unbindButtton(sinaBindBtn_);
        else bindButton(sinaBindBtn_);
        sinaBindBtn_->setHidden(false);
      }
      accessory = sinaBindBtn_;
    } else {
      if (kit(ShareKitTypeTencentWeibo)->isAuthValid() == 1) unbindButtton(tencentBindBtn_);
      else bindButton(tencentBindBtn_);
      accessory = tencentBindBtn_;
    }
  } else if (versionRow) {
    // Pins the label to the right-most 100 points of the cell at the cell's current size.
    versionLabel_->setFrame({cell->bounds().width() - 100, 0, 100, cell->bounds().height()});
    cell->addSubview(versionLabel_);
    auto version = VersionHandler::sharedVersionHandler();
    if (version->isNeedUpdate()) {
      // Drawing the version row while an update is pending also sets the handler's alert flag.
      version->setShowAlert(true);
      accessory = imageView_;
    }
  } else if (ip.section == SectionLogin) {
    accessory = loginView_;
  }
  cell->setAccessoryView(accessory);
  // A reused cell must not keep the version text of the row it showed before.
  if (!versionRow && versionLabel_->superview() == cell) versionLabel_->removeFromSuperview();
  return cell;
}

void SettViewController::tableView_didSelectRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  if (ip.section == SectionFunctions && ip.row == 2) {
    auto forbid = KLForbidViewController::init();
    // The forbid screen is pushed with tab flag 52, and a guide-dismissal notification is posted
    // after the push.
    forbid->setFlagTabSelected(52);
    pushOnRoot(forbid);
    pf::NotificationCenter::shared().post(kFirstLaunchDismissGuideView);
  } else if (ip.section == SectionFunctions && ip.row == 3) {
    // Clears any HUDs on the key window first, so the result notice is the only one shown.
    if (auto window = pf::Application::shared().keyWindow()) pf::Hud::hideAllInView(window, false);
    // Posts still queued are sent from their files in the caches: those stay.
    const bool cleared = FileOperation::clearAllCache(UploadItemStore::filesInUse(UploadItemStore::defaultPath()));
    notice(cleared ? kCacheClearedMessage : kCacheNotClearedMessage);
  } else if (ip.section == SectionOther && ip.row == 0) {
    pushOnRoot(FeedbackVC::create());
  } else if (ip.section == SectionOther && ip.row == 1) {
    pf::Application::shared().openURL(kAppStoreURL);
  } else if (ip.section == SectionOther && ip.row == 2) {
    auto version = VersionHandler::sharedVersionHandler();
    version->setShowAlert(true);
    // The update icon and the alert below follow isNeedUpdate() as read right after the request
    // call.
    version->requestLatestVersion();
    auto cell = cellAt(ip);
    if (version->isNeedUpdate()) {
      if (cell) cell->setAccessoryView(imageView_);
    } else {
      auto alert = pf::AlertView::create("当前已经是最新版本", "", std::static_pointer_cast<pf::AlertViewDelegate>(self()),
                                         "确定");
      // The tag lets the alert handler ignore this single-button alert.
      alert->setTag(kVersionAlertTag);
      alert->show();
      if (cell) cell->setAccessoryView(nullptr);
    }
  } else if (ip.section == SectionLogin) {
    clickFoot();
  }
}

// ---- Switches.

void SettViewController::switchAction() { FileOperation::setDefaultImageStore(switchClear_->isOn()); }

void SettViewController::switchPrivate() {
  const bool on = switchPrivate_->isOn();
  // The request code records which way the switch moved; the callbacks read it back to undo or
  // confirm. For example, turning the switch on sends kEnableCode, and a failure then sets it off
  // again.
  RequestInfo info = pf::Value::dict(
      {{kRequestInfoCode, on ? kEnableCode : kDisableCode},
       {kRequestInfoUrl, KLAPI::urlStringPrivateEnable_uid(on, LoginManage::instance()->uid().value_or(""))}});
  HTTPConnection::sharedInstance()->requestData_withInfo(self(), info);
}

void SettViewController::requestSucces(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  // Answers to other requests reaching this callback are ignored.
  if (code != kEnableCode && code != kDisableCode) return;
  const bool on = code == kEnableCode;
  const auto reply = ResponseEnvelope::of(info);
  if (!reply.succeeded()) {
    // The server kept the old setting: so does the switch.
    switchPrivate_->setOn(!on);
    if (reply.readable()) HTTPConnection::networkDescription_errorCode(reply.desc(), reply.status());
    else reply.showFailure();
    return;
  }
  switchPrivate_->setOn(on);
  // Saves the new state as "1" or "0" in the person info, the same record refreshPrivateEnable
  // later reads.
  LoginManage::instance()->savePersonInfo_forKey(pf::Value(on ? "1" : "0"), "PrivateMsgEnable");
}

void SettViewController::requestWrong(RequestInfo info) {
  const std::string code = info.get(kRequestInfoCode).asText();
  // Reverts the switch only for private-setting requests; the network status is shown for any
  // failed request.
  if (code == kEnableCode || code == kDisableCode) switchPrivate_->setOn(code != kEnableCode);
  HTTPConnection::displayNetworkStatus(requestErrorCode(info));
}

// ---- Share accounts.

void SettViewController::bindButton(const std::shared_ptr<pf::Button>& button) {
  auto picture = AppImages::named("button_bind_normal");
  button->setTitle(std::string("绑定"), pf::ControlState::Normal);
  // Stretches the background with 10-point cap insets; a missing image leaves the button without
  // one.
  button->setBackgroundImage(picture ? picture->withCapInsets({10, 10, 10, 10}) : nullptr, pf::ControlState::Normal);
  button->setTitleColor(pf::Color::white(), pf::ControlState::Normal);
}

void SettViewController::unbindButtton(const std::shared_ptr<pf::Button>& button) {
  auto picture = AppImages::named("button_unbind_normal");
  button->setTitle(std::string("解绑"), pf::ControlState::Normal);
  button->setBackgroundImage(picture ? picture->withCapInsets({10, 10, 10, 10}) : nullptr, pf::ControlState::Normal);
  button->setTitleColor(Hex::colorWithHex(0xFF666666), pf::ControlState::Normal);
}

void SettViewController::bindBtnClicked(const std::shared_ptr<pf::Button>& button) {
  std::shared_ptr<ShareKitInterface> shareKit;
  if (button->tag() == 1) {
    shareKit = kit(ShareKitTypeTencentWeibo);
    // Only the Tencent kit reports back through this delegate, and tencentKit_ keeps a weak handle
    // so the destructor can detach it. Sina sign-ins arrive through the kShareLoginSucces
    // notification instead.
    shareKit->setDelegate(std::static_pointer_cast<ShareKitDelegate>(self()));
    tencentKit_ = shareKit;
  } else if (button->tag() == 0) {
    shareKit = kit(ShareKitTypeSinaWeibo);
  } else {
    return;
  }
  // A bound account asks for confirmation before unbinding, while an unbound one starts the kit's
  // login from this screen.
  if (shareKit->isAuthValid() == 1) showUnBindAlertWithType(shareKit->type());
  else shareKit->loginAction(self());
}

void SettViewController::showUnBindAlertWithType(int type) {
  auto alert = pf::AlertView::create("", "确定要解除绑定吗？", std::static_pointer_cast<pf::AlertViewDelegate>(self()), "取消",
                                     {"确定"});
  // The alert's tag is the kit type, and alertView_clickedButtonAtIndex uses it to find which kit
  // to log out.
  alert->setTag(type);
  alert->show();
}

void SettViewController::shareKitLoginSuccess(const pf::Value& userInfo) {
  // Only a userInfo whose "type" is "sina" is handled here; the Tencent result comes through
  // loginSuccess.
  if (userInfo.get("type").asText() != "sina") return;
  unbindButtton(sinaBindBtn_);
  auto sina = kit(ShareKitTypeSinaWeibo);
  sina->setShareEnable(true);
  sina->setSynchronizingEnble(true);
  listView_->reloadData();
}

void SettViewController::loginSuccess(int type) {
  if (type != ShareKitTypeTencentWeibo) return;
  auto tencent = kit(ShareKitTypeTencentWeibo);
  tencent->setShareEnable(true);
  tencent->setSynchronizingEnble(true);
  // Detaches after one result, so later kit events no longer reach this screen.
  tencent->setDelegate({});
  unbindButtton(tencentBindBtn_);
  listView_->reloadData();
}

void SettViewController::loginFailure(int type) {
  if (type != ShareKitTypeTencentWeibo) return;
  auto tencent = kit(ShareKitTypeTencentWeibo);
  tencent->setShareEnable(false);
  tencent->setSynchronizingEnble(false);
  tencent->setDelegate({});
  bindButton(tencentBindBtn_);
  listView_->reloadData();
}

// ---- Signing out or in.

void SettViewController::clickFoot() {
  auto alert = pf::AlertView::create("", "确定要退出登录吗？", std::static_pointer_cast<pf::AlertViewDelegate>(self()),
                                     "取   消", {"确   定"});
  alert->show();
}

void SettViewController::alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) {
  const int tag = alert.tag();
  // Tags select the alert kind: the version alert, an unbind alert tagged with a kit type, or
  // otherwise the sign-out alert, which sets no tag.
  if (tag == kVersionAlertTag) return;
  if (tag == ShareKitTypeSinaWeibo || tag == ShareKitTypeTencentWeibo) {
    // Only the confirm button unbinds; cancel leaves the kit as it is.
    if (index != alert.firstOtherButtonIndex()) return;
    kit(tag)->logout();
    bindButton(tag == ShareKitTypeSinaWeibo ? sinaBindBtn_ : tencentBindBtn_);
    return;
  }
  // Index 1 is taken as the confirm button of the sign-out or sign-in alert.
  if (index != 1) return;
  auto session = LoginManage::instance();
  if (session->isLogin()) {
    // Without this strong reference the screen could be destroyed during logoutAction while this
    // method is still running.
    auto keep = self();  // the sign-out rebuilds the frame this screen belongs to
    session->logoutAction();
    // Any share account still authorized is also logged out when the user signs out.
    for (int type : {ShareKitTypeSinaWeibo, ShareKitTypeTencentWeibo})
      if (kit(type)->isAuthValid() == 1) kit(type)->logout();
    refreshLoginCell("登录");
  } else {
    auto app = KalimoraAppDelegate::appDelegate();
    // Signing in is presented from the app's main controller, or from none when the delegate is
    // missing.
    session->loginAction(app ? std::static_pointer_cast<pf::ViewController>(app->mainController()) : nullptr);
  }
}
