/*
 * Drives the city picker screen. viewDidLoad builds a header with the located-city button and a
 * refresh button over it, plus a plain table of the server's city groups, then asks for the list
 * and starts a silent locate. Replies come in through requestSucces and requestWrong and are
 * routed to locateReplied by the locate_ guard or to listReplied by the kListCode info code.
 * Locating uses the app delegate's fix: a finished fix is sent to the server at once, otherwise
 * the app is asked to locate and the location notification later calls appLocation.
 */
#include "feeds/TownViewController.h"

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/KalimoraAppDelegate.h"
#include "common/FileOperation.h"
#include "feeds/PictureWallEntity.h"
#include "feeds/TownEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/device/location.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

// The one reuse identifier shared by dequeue and create in tableView_cellForRowAtIndexPath, so
// every row's cell can be recycled for any other row.
constexpr char kCellIdentifier[] = "townCellIdentifier";
constexpr std::uint32_t kCaptionGrey = 0xFF666666;

// The caption strips ("当前定位城市" and the category titles).
std::shared_ptr<pf::View> captionBar(double width, const std::string& text) {
  // 20 points tall, the same as tableView_heightForHeaderInSection, so a section header fills its
  // slot exactly; in btnCity_ it covers the top of the 60-point block.
  auto bar = pf::ImageView::create(pf::Rect{0, 0, width, 20});
  bar->setUserInteractionEnabled(false);
  bar->setImage(AppImages::named("zq_vicinity_bg_citychoose.png"));
  // The label sits 10 points in and stops 5 short of the right edge; for a 320-wide bar that is
  // 305 points of text.
  auto label = pf::Label::create({10, 1, width - 15, 18});
  label->setBackgroundColor(pf::Color::clear());
  label->setText(text);
  label->setTextColor(pf::Color(kCaptionGrey));
  label->setFont(pf::Font::boldSystem(12));
  bar->addSubview(label);
  return bar;
}

// A one-button alert with no delegate, shown straight away; used for both locating messages.
void alert(const std::string& message) { pf::AlertView::create("提示", message, {}, "确定")->show(); }

}  // namespace

std::shared_ptr<TownViewController> TownViewController::init() {
  auto c = std::shared_ptr<TownViewController>(new TownViewController());
  c->setTitle("选择城市");
  return c;
}

TownViewController::~TownViewController() {
  // Clears data source and delegate so the table stops calling back into a controller being
  // destroyed.
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

std::shared_ptr<TownViewController> TownViewController::selfTown() {
  // shared_from_this needs the controller to be owned by a shared_ptr, which init guarantees since
  // the constructor is protected.
  return std::static_pointer_cast<TownViewController>(shared_from_this());
}

void TownViewController::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  auto self = selfTown();
  // Notification, button targets and the HTTP callbacks reach the controller through this weak
  // pointer, so a reply or tap after the screen is gone does nothing.
  std::weak_ptr<TownViewController> weak = self;
  pf::NotificationCenter::shared().addObserver(kLocationNotification, weak, [weak](const pf::Notification&) {
    if (auto s = weak.lock()) s->appLocation();
  });

  auto v = view();
  const double width = v->bounds().width();
  // 60 points: the 20-point caption strip on top, then the city title.
  btnCity_ = pf::Button::create(pf::ButtonType::Custom, {0, 0, width, 60});
  // The title sits in the room below the caption strip, 10 points in.
  btnCity_->setContentEdgeInsets({25, 10, 5, 5});
  btnCity_->setTitleColor(pf::Color::black(), pf::ControlState::Normal);
  btnCity_->setFont(pf::Font::boldSystem(16));
  btnCity_->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Left);
  btnCity_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->doBack();
  }, pf::ControlEvent::TouchUpInside);

  // locateReplied stores a one-entry dictionary from id to name, so the last entry is the last
  // located city.
  pf::Value stored = FileOperation::getUserDefaultsForKey(kStoreKey);
  // Anything else leaves cityID_ and currentCity_ unset and shows kNoCityTitle; a tap then hands
  // empty strings.
  if (stored.isDict() && !stored.empty()) {
    const auto& last = stored.entries().back();
    cityID_ = last.first;
    currentCity_ = last.second.asText();
    btnCity_->setTitle(*currentCity_, pf::ControlState::Normal);
  } else {
    btnCity_->setTitle(std::string(kNoCityTitle), pf::ControlState::Normal);
  }
  btnCity_->addSubview(captionBar(width, "当前定位城市"));

  // A fixed 50-point frame from x 270, so its right edge is at 320 whatever the view's width; it
  // starts at 22.8, below the caption strip.
  btnRefresh_ = pf::Button::create(pf::ButtonType::Custom, {270, 22.8, 50, 40});
  btnRefresh_->setImage(AppImages::named("zq_city_normal.png"), pf::ControlState::Normal);
  btnRefresh_->setImage(AppImages::named("zq_city_click.png"), pf::ControlState::Highlighted);
  btnRefresh_->addTarget(weak, [weak] {
    if (auto s = weak.lock()) s->refreshLocaion();
  }, pf::ControlEvent::TouchUpInside);
  // The refresh button lies over the block rather than in it: the block is disabled while
  // locating, and a disabled control here takes the touches of what it holds too.
  auto header = pf::View::create({0, 0, width, 60});
  header->addSubview(btnCity_);
  header->addSubview(btnRefresh_);

  // The table leaves the bottom 43 points of the view uncovered.
  listView_ = pf::TableView::create({0, 0, width, v->bounds().height() - 43}, pf::TableViewStyle::Plain);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(self));
  listView_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(self));
  listView_->setTableHeaderView(header);
  auto footer = pf::View::create({0, 0, width, 1});
  footer->setBackgroundColor(pf::Color::clear());
  listView_->setTableFooterView(footer);
  v->addSubview(listView_);

  // Both start at load; beginLocation(false) stays silent when location services are off.
  isRequestData();
  beginLocation(false);
}

// ---- The city list.

void TownViewController::isRequestData() {
  // One list request at a time; the flag is cleared by listReplied and by requestWrong for
  // kListCode.
  if (requesting_) return;
  requesting_ = true;
  HTTPConnection::sharedInstance()->requestData_withInfo(
      selfTown(), pf::Value::dict({{kRequestInfoCode, kListCode}, {kRequestInfoUrl, Command::getCityList()}}));
}

void TownViewController::listReplied(const RequestInfo& info) {
  auto reply = ResponseEnvelope::of(info);
  // A failed reply, or one whose sections all come out empty, keeps the previous listData_.
  if (reply.succeeded()) {
    std::vector<std::shared_ptr<TownEntity>> towns;
    pf::Value sections = reply.object().get("sections");
    if (sections.isArray())
      for (const auto& section : sections.items()) {
        auto town = TownEntity::init();
        // Groups with no city are dropped, so the table never shows an empty section.
        if (town->materialization(section)) towns.push_back(std::move(town));
      }
    if (!towns.empty()) listData_ = std::move(towns);
  }
  requesting_ = false;
  // The table is reloaded even when nothing changed.
  if (listView_) listView_->reloadData();
  // The hint is flashed only when nothing at all can be shown.
  if (listData_.empty())
    if (auto window = pf::Application::shared().keyWindow())
      pf::Hud::flash(window, kEmptyListMessage, 2.0, pf::HudStyle::Error);
}

// ---- Locating.

void TownViewController::refreshLocaion() { beginLocation(true); }

void TownViewController::beginLocation(bool alertWhenOff) {
  using pf::device::LocationManager;
  // Locating needs services on and authorization; otherwise only the refresh tap (alertWhenOff
  // true) tells the user.
  if (LocationManager::locationServicesEnabled() &&
      LocationManager::authorizationStatus() == pf::device::AuthorizationStatus::Authorized) {
    // The spinner is stopped by locateReplied, by requestWrong for a current locate, or by
    // appLocation when the app has no fix.
    startActityView();
    auto app = KalimoraAppDelegate::appDelegate();
    // With a finished fix the coordinates go to the server now; otherwise the app locates and the
    // kLocationNotification observer continues in appLocation.
    if (app && app->finishLocation) requestLocaiton();
    else if (app) app->startLocation();
  } else if (alertWhenOff) {
    displayLocationMessage();
  }
}

void TownViewController::appLocation() {
  auto app = KalimoraAppDelegate::appDelegate();
  // Reached after the app finishes locating; without a fix the spinner stops and the failure alert
  // shows.
  if (app && app->finishLocation) {
    requestLocaiton();
  } else {
    stopActityView();
    alert(kLocationFailedMessage);
  }
}

void TownViewController::requestLocaiton() {
  auto http = HTTPConnection::sharedInstance();
  auto self = selfTown();
  // Invalidating then cancelling means only the request stamped below can pass isCurrent, so a
  // late answer to an earlier locate cannot overwrite the city.
  locate_.invalidate();
  http->cancleDataRequest_withCode(self, kLocationCode);
  auto app = KalimoraAppDelegate::appDelegate();
  // Without an app delegate the coordinates sent are 0, 0.
  const double latitude = app ? app->latitude : 0, longitude = app ? app->longitude : 0;
  // "-1" stands in for the uid when LoginManage has none.
  const std::string uid = LoginManage::instance()->uid().value_or("-1");
  http->requestData_withInfo(
      self, locate_.stamp(pf::Value::dict(
                {{kRequestInfoUrl, Command::locationCurrentCity_latitude_longitude(uid, latitude, longitude)}})));
}

void TownViewController::displayLocationMessage() { alert(kLocationOffMessage); }

void TownViewController::locateReplied(const RequestInfo& info) {
  // Stopped first, so every current locate reply ends the spinner, failed or not.
  stopActityView();
  auto reply = ResponseEnvelope::of(info);
  if (reply.showFailure()) return;
  auto named = PictureWallEntity::create();
  named->materializationWithData(reply.object());
  // A reply that names no city leaves the located city as it was, stored copy included.
  if (named->cityID.empty() || named->cityName.empty()) return;
  cityID_ = named->cityID;
  currentCity_ = named->cityName;
  btnCity_->setTitle(*currentCity_, pf::ControlState::Normal);
  // Replaces the stored default with this single city, which viewDidLoad reads back next time.
  FileOperation::setUserDefaults_forKey(pf::Value::dict({{*cityID_, *currentCity_}}), kStoreKey);
}

// ---- Replies.

void TownViewController::requestSucces(RequestInfo info) {
  // Locate replies are recognised by the guard before the code check; stale ones are swallowed
  // without touching the spinner or the button.
  if (locate_.isFor(info)) {
    if (locate_.isCurrent(info)) locateReplied(info);
    return;
  }
  if (info.get(kRequestInfoCode).asText() == kListCode) listReplied(info);
}

void TownViewController::requestWrong(RequestInfo info) {
  // Read once, because both branches report it.
  const int code = requestErrorCode(info);
  if (locate_.isFor(info)) {
    if (!locate_.isCurrent(info)) return;
    stopActityView();
    HTTPConnection::networkDescription_errorCode(pf::Value(), code);
    return;
  }
  // Errors for any other request are ignored.
  if (info.get(kRequestInfoCode).asText() != kListCode) return;
  requesting_ = false;
  // When a list is already on screen, a failed refresh keeps it and says nothing.
  if (listData_.empty()) HTTPConnection::networkDescription_errorCode(pf::Value(), code);
}

// ---- The spinner.

void TownViewController::startActityView() {
  // An earlier spinner is removed first, so repeated refresh taps never stack spinners.
  if (actityView_) actityView_->removeFromSuperview();
  actityView_ = pf::ActivityIndicator::create(pf::ActivityIndicatorStyle::Gray);
  // 25, 20 is the middle of the 50 by 40 refresh button, so the spinner covers its icon.
  actityView_->setCenter({25, 20});
  btnRefresh_->addSubview(actityView_);
  actityView_->startAnimating();
  // The located-city block cannot be chosen while a locate is running.
  btnCity_->setEnabled(false);
}

void TownViewController::stopActityView() {
  if (actityView_) {
    actityView_->stopAnimating();
    actityView_->removeFromSuperview();
    actityView_.reset();
  }
  // The block is re-enabled even when no spinner was showing.
  if (btnCity_) btnCity_->setEnabled(true);
}

// ---- Choosing.

void TownViewController::choose(const std::string& cityID, const std::string& cityName) {
  // The delegate is held weakly; when it is gone the screen still pops.
  if (auto d = delegate_.lock()) d->didSelectCity_cityName(cityID, cityName);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Hands the stored or last located city, or empty strings when none is set.
void TownViewController::doBack() { choose(cityID_.value_or(""), currentCity_.value_or("")); }

void TownViewController::tableView_didSelectRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  // Paths outside the current listData_ are ignored, since the list can be replaced between taps.
  if (ip.section < 0 || ip.section >= static_cast<int>(listData_.size())) return;
  const auto& cities = listData_[ip.section]->listCity;
  if (ip.row < 0 || ip.row >= static_cast<int>(cities.size())) return;
  auto city = cities[ip.row];
  choose(city->cityID, city->cityName);
}

// ---- Table.

int TownViewController::numberOfSectionsInTableView(pf::TableView&) { return static_cast<int>(listData_.size()); }

int TownViewController::tableView_numberOfRowsInSection(pf::TableView&, int section) {
  // Out-of-range sections report no rows, matching numberOfSectionsInTableView.
  if (section < 0 || section >= static_cast<int>(listData_.size())) return 0;
  return static_cast<int>(listData_[section]->listCity.size());
}

std::shared_ptr<pf::View> TownViewController::tableView_viewForHeaderInSection(pf::TableView& tv, int section) {
  if (section < 0 || section >= static_cast<int>(listData_.size())) return nullptr;
  // The same strip as the header caption, sized to the table's width.
  return captionBar(tv.bounds().width(), listData_[section]->category);
}

std::shared_ptr<pf::TableViewCell> TownViewController::tableView_cellForRowAtIndexPath(pf::TableView& tv,
                                                                                      pf::IndexPath ip) {
  auto cell = tv.dequeueReusableCellWithIdentifier(kCellIdentifier);
  // Font and selection style are set only on new cells; reused cells already have them.
  if (!cell) {
    cell = pf::TableViewCell::create(pf::TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
    cell->textLabel()->setFont(pf::Font::boldSystem(16));
  }
  // The text is always set, to an empty string for an out-of-range path, so a reused cell never
  // keeps an old city name.
  std::string name;
  if (ip.section >= 0 && ip.section < static_cast<int>(listData_.size())) {
    const auto& cities = listData_[ip.section]->listCity;
    if (ip.row >= 0 && ip.row < static_cast<int>(cities.size())) name = cities[ip.row]->cityName;
  }
  cell->textLabel()->setText(name);
  return cell;
}
