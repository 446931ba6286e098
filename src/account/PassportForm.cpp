/*
 * Provides the base screen for passport forms: a grouped table whose rows pair a label with a
 * control. Its header shows one error message, and there is an optional picture-code row.
 * Subclasses call makeAdapter after construction and buildForm in viewDidLoad, then fill listData_
 * through setRow and appendRow. When an answer sets vCodeStr_, doneNextCode adds the code row once
 * and asks the adapter for a picture, disabling the refresh button. onVerifyCodeImgEvent shows
 * that picture and re-enables the button. The form is its own table data source and delegate, and
 * the delegate of every field.
 */
#include "account/PassportForm.h"

#include "account/PelkoSettings.h"
#include "app/AppImages.h"
#include "platform/gfx/image.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace {
constexpr pf::Color kMessageRed = pf::Color::fromRGBA(214 / 255.0, 48 / 255.0, 49 / 255.0);
}  // namespace

// ---- LoginViewCell.

std::shared_ptr<LoginViewCell> LoginViewCell::create() {
  auto c = std::shared_ptr<LoginViewCell>(new LoginViewCell(pf::TableViewCellStyle::Default, kReuseIdentifier));
  c->setUp();
  c->setSelectionStyle(pf::TableViewCellSelectionStyle::None);
  c->setBackgroundColor(pf::Color::clear());
  c->textLabel()->setFont(pf::Font::boldSystem(15));
  c->textLabel()->setBackgroundColor(pf::Color::clear());
  return c;
}

// Laid out for 40-point rows: the label fills 10 to 80, and the control sits at x 80, 220 wide and
// 35 high, 2 points from the top.
void LoginViewCell::layoutSubviews() {
  pf::TableViewCell::layoutSubviews();
  // The control sits right of the label, whatever room the toolkit gave the accessory.
  pf::Rect b = bounds();
  contentView()->setFrame({0, 0, b.width(), b.height()});
  textLabel()->setFrame({10, 0, 70, b.height()});
  if (auto a = accessoryView()) a->setFrame({80, 2, 220, 35});
}

// ---- Shared pieces.

void passportOnTap(const std::shared_ptr<pf::Button>& b, std::weak_ptr<pf::Responder> owner,
                   std::function<void()> fn) {
  b->addTarget(std::move(owner), std::move(fn), pf::ControlEvent::TouchUpInside);
}

std::shared_ptr<pf::Label> passportTitle(const std::string& text) {
  auto title = pf::Label::create({0, 0, 180, 44});
  title->setText(text);
  title->setFont(pf::Font::boldSystem(20));
  title->setTextColor(pf::Color::black());
  title->setTextAlignment(pf::TextAlignment::Center);
  title->setBackgroundColor(pf::Color::clear());
  return title;
}

// Identity, template, key, device id and environment all come from the shared PelkoSettings. The
// delegate is held weakly so the adapter doesn't keep the form alive.
std::shared_ptr<VPelkoComAdapter> makePassportAdapter(std::weak_ptr<VPelkoComDelegate> delegate) {
  auto settings = PelkoSettings::sharedSettings();
  auto adapter = VPelkoComAdapter::initWithAppid_andTpl_andAppKey_andImei_andDelegate(
      settings->appid, settings->tpl, settings->appkey, settings->imei, std::move(delegate));
  adapter->setEnvironmentType(static_cast<int>(settings->environmentType));
  return adapter;
}

// The table's data source and delegate are cleared so it can't call back into a form being
// destroyed.
PassportForm::~PassportForm() {
  for (const auto& f : {txtCheckCode_}) {
    if (!f) continue;
    f->resignFirstResponder();
    f->setDelegate({});
  }
  if (listView_) {
    listView_->setDataSource({});
    listView_->setDelegate({});
  }
}

void PassportForm::makeAdapter() {
  // Must run after a shared_ptr owns the form. Inside the constructor shared_from_this() would
  // fail.
  pelkoAdapter_ = makePassportAdapter(std::dynamic_pointer_cast<VPelkoComDelegate>(shared_from_this()));
}

// Re-reads the device id and environment before each picture request, so changes to the settings
// after makeAdapter take effect.
void PassportForm::refreshAdapter() {
  auto settings = PelkoSettings::sharedSettings();
  pelkoAdapter_->setImei(settings->imei);
  pelkoAdapter_->setEnvironmentType(static_cast<int>(settings->environmentType));
}

std::shared_ptr<pf::TextField> PassportForm::makeField(const std::string& placeholder, pf::ReturnKeyType returnKey,
                                                       pf::KeyboardType keyboard) {
  auto f = pf::TextField::create({0, 0, 220, 35});
  f->setPlaceholder(placeholder);
  f->setFont(pf::Font::system(15));
  f->setReturnKeyType(returnKey);
  f->setKeyboardType(keyboard);
  f->setBorderStyle(pf::TextBorderStyle::None);
  // Every field reports to this form. This is how LoginViewController's textFieldShouldReturn gets
  // called.
  f->setDelegate(std::dynamic_pointer_cast<pf::TextFieldDelegate>(shared_from_this()));
  return f;
}

std::shared_ptr<pf::Button> PassportForm::makeBackButton() {
  auto back = pf::Button::create(pf::ButtonType::Custom, {0, 0, 48, 28});
  back->setImage(AppImages::named("zqiconsigninback.png"), pf::ControlState::Normal);
  back->setBackgroundImage(AppImages::named("zqbuttonbgcn.png"), pf::ControlState::Normal);
  navigationItem().setLeftBarButtonItem(pf::BarButtonItem::create(back));
  // backButton_ keeps the button, and the bar item installed above shows it. The caller attaches
  // the action.
  backButton_ = back;
  return back;
}

void PassportForm::buildForm(double tableTop) {
  auto root = view();
  root->setBackgroundPatternImage(AppImages::named("bg"));
  pf::Rect b = root->bounds();
  // tableTop moves the table down while its bottom stays at the view's bottom. Passing 0, as the
  // login does, fills the whole view.
  listView_ = pf::TableView::create({0, tableTop, b.width(), b.height() - tableTop}, pf::TableViewStyle::Grouped);
  listView_->setBackgroundColor(pf::Color::clear());
  listView_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  listView_->setBounces(false);
  listView_->setRowHeight(40);
  listView_->setSectionHeaderHeight(5);
  listView_->setSectionFooterHeight(5);

  displayView_ = pf::Button::create(pf::ButtonType::Custom, {0, 0, b.width(), 22});
  // The header is a button only to show an icon and a title side by side. Turning off interaction
  // makes taps on it do nothing.
  displayView_->setUserInteractionEnabled(false);
  displayView_->setFont(pf::Font::system(13));
  displayView_->setTitleColor(kMessageRed, pf::ControlState::Normal);
  displayView_->setContentHorizontalAlignment(pf::ContentHorizontalAlignment::Left);
  displayView_->setContentEdgeInsets({0, 10, 0, 0});
  listView_->setTableHeaderView(displayView_);

  // The code row's parts are built here but stay out of listData_ until doneNextCode appends them.
  // In the 220-wide strip the field takes 0 to 90, the picture 95 to 165, and the refresh button
  // 168 to 220.
  txtCheckCode_ = makeField("输入验证码", pf::ReturnKeyType::Go);
  txtCheckCode_->setFrame({0, 0, 90, 35});
  checkCodeView_ = pf::ImageView::create({95, 4, 70, 27});
  checkCodeView_->setContentMode(pf::ViewContentMode::ScaleToFill);
  btnRefresh_ = pf::Button::create(pf::ButtonType::Custom, {168, 0, 52, 35});
  btnRefresh_->setTitle("换一换", pf::ControlState::Normal);
  btnRefresh_->setTitleColor(kMessageRed, pf::ControlState::Normal);
  btnRefresh_->setTitleColor(pf::Color::fromWhite(0.6), pf::ControlState::Disabled);
  btnRefresh_->setFont(pf::Font::system(12));
  onTap(btnRefresh_, &PassportForm::doneNextCode);
  checkCodeBackView_ = pf::View::create({0, 0, 220, 35});
  checkCodeBackView_->setBackgroundColor(pf::Color::clear());
  for (const auto& v : std::initializer_list<std::shared_ptr<pf::View>>{txtCheckCode_, checkCodeView_, btnRefresh_})
    checkCodeBackView_->addSubview(v);

  auto self = std::dynamic_pointer_cast<PassportForm>(shared_from_this());
  listView_->setDataSource(self);
  listView_->setDelegate(self);
  root->addSubview(listView_);
}

void PassportForm::setRow(std::size_t index, PassportFormRow row) {
  // An index past the end appends rather than leaving gaps. setRow(5, r) on a two-row list makes r
  // row 2.
  if (index < listData_.size()) listData_[index] = std::move(row);
  else listData_.push_back(std::move(row));
}

void PassportForm::appendRow(PassportFormRow row) { listData_.push_back(std::move(row)); }

void PassportForm::reloadForm() {
  if (listView_) listView_->reloadData();
}

void PassportForm::clearCheckCode() {
  if (txtCheckCode_) txtCheckCode_->setText("");
}

// Returns the shown message without the four leading spaces makeErrCode adds, so "    text" comes
// back as "text". An empty title gives "".
std::string PassportForm::message() const {
  if (!displayView_) return "";
  std::string shown = displayView_->titleForState(pf::ControlState::Normal).value_or("");
  std::size_t start = shown.find_first_not_of(' ');
  return start == std::string::npos ? "" : shown.substr(start);
}

void PassportForm::makeErrCode(const std::string& message) {
  if (!displayView_) return;
  // An empty message clears both the title and the icon, hiding the header's content.
  if (message.empty()) {
    displayView_->setTitle("", pf::ControlState::Normal);
    displayView_->setImage(nullptr, pf::ControlState::Normal);
    return;
  }
  displayView_->setTitle("    " + message, pf::ControlState::Normal);
  displayView_->setImage(AppImages::named(icon_), pf::ControlState::Normal);
}

void PassportForm::doneNextCode() {
  if (!btnRefresh_) return;
  btnRefresh_->setEnabled(true);
  // With no code id there is nothing to fetch, and the button is left enabled.
  if (vCodeStr_.empty()) return;
  // The row is appended only while the list has at most codeRowAfter_ rows. If codeRowAfter_ is 2,
  // a two-row login grows to three rows and later calls add nothing.
  if (listData_.size() <= codeRowAfter_) {
    appendRow({kCodeRowLabel, checkCodeBackView_});
    reloadForm();
  }
  // Disabled while a picture is on its way, so repeated taps don't queue more requests.
  btnRefresh_->setEnabled(false);
  refreshAdapter();
  // A request that could not be sent never answers: the button must stay usable.
  if (!pelkoAdapter_->getVerifyImage(vCodeStr_)) btnRefresh_->setEnabled(true);
}

void PassportForm::onVerifyCodeImgEvent(const VPelkoEvent& event) {
  if (!btnRefresh_) return;
  // Refused or not, the picture's request is over: "换一换" is the only way to ask again, so it
  // comes back either way (the old picture stays when none came).
  btnRefresh_->setEnabled(true);
  if (!event.object.isBytes()) return;
  const pf::Bytes& bytes = event.object.bytes();
  // Bytes that don't decode to a picture leave the current picture in place.
  auto picture = pf::Image::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (picture) checkCodeView_->setImage(picture);
}

int PassportForm::tableView_numberOfRowsInSection(pf::TableView&, int) { return static_cast<int>(listData_.size()); }

std::shared_ptr<pf::TableViewCell> PassportForm::tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<LoginViewCell>(tv.dequeueReusableCellWithIdentifier(LoginViewCell::kReuseIdentifier));
  if (!cell) cell = LoginViewCell::create();
  // An out-of-range row gets an empty cell rather than a failed index.
  if (ip.row < 0 || static_cast<std::size_t>(ip.row) >= listData_.size()) return cell;
  const auto& row = listData_[static_cast<std::size_t>(ip.row)];
  cell->textLabel()->setText(row.label);
  // Each row's control is one shared object. Setting it as a cell's accessory moves it into
  // whichever cell now shows that row.
  cell->setAccessoryView(row.control);
  return cell;
}
