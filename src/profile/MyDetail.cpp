/*
 * Shows and edits a user's profile as an eight-row table: avatar, nickname, sex, birthday, area,
 * signature, QQ and weibo. Edits happen only when isModify_ is set: row 0 opens the camera, rows
 * 1, 5, 6 and 7 push an editor page, and rows 2 to 4 open a picker panel over a dark overlay.
 * Every change goes through PostDataInfo_ValueData, which posts the whole profile with one field
 * replaced. Only a successful reply in updateReplied writes the value into arrayContent_, the
 * entity and the login store. Avatar pictures are written to the self-head file before upload and
 * tagged with an app-wide serial, so only a failure of the latest upload deletes that file.
 */
#include "profile/MyDetail.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "account/LoginManage.h"
#include "app/AppImages.h"
#include "app/KLNavigationController.h"
#include "app/PubFun.h"
#include "camera/CameraViewController.h"
#include "common/FileOperation.h"
#include "common/WebCache.h"
#include "common/urlEncode.h"
#include "model/EntityText.h"
#include "model/PersonInfoEntity.h"
#include "net/Command.h"
#include "net/HTTPConnection.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/app_home.h"
#include "platform/core/clock.h"
#include "platform/core/date_format.h"
#include "platform/core/files.h"
#include "platform/core/plist.h"
#include "platform/gfx/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/hud.h"
#include "platform/ui/label.h"
#include "platform/ui/toolbar.h"
#include "profile/myDetailCell.h"

namespace {

// The table always has eight rows; arrayName_ and arrayContent_ are indexed by row and so hold
// eight entries each.
constexpr int kRows = 8;
constexpr double kAvatarRowHeight = 102;
constexpr double kRowHeight = 55;
constexpr double kPanelDuration = 0.2;
constexpr char kSexMale[] = "男";
constexpr char kSexFemale[] = "女";
// Lower bound of the birthday wheel, parsed with the same GMT day format that is used to write
// birthdays.
constexpr char kEarliestBirthday[] = "1970-01-01";
constexpr char kAvatarSerialKey[] = "avatarUpload";

// The avatar upload started last, app-wide (main thread): its picture is the one in the file.
std::uint64_t& latestAvatarUpload() {
  // A static inside a function, so every MyDetail page shares one counter; each upload increments
  // it before sending.
  static std::uint64_t serial = 0;
  return serial;
}

std::shared_ptr<const pf::Image> centreStretched(const char* name) {
  auto image = AppImages::named(name);
  if (!image) return nullptr;
  const pf::Size s = image->size();
  // Using half the width and half the height as caps leaves only the centre to stretch: a 40 by 20
  // image gets insets 10, 20, 10, 20.
  return image->withCapInsets({s.height / 2, s.width / 2, s.height / 2, s.width / 2});
}

std::string dayText(double secondsSince1970) {
  // Formats and parses in GMT with a POSIX locale, so a day written here reads back as the same
  // day.
  return pf::DateFormatter("yyyy-MM-dd", "en_US_POSIX", "GMT").format(secondsSince1970);
}

std::optional<double> dayFromText(std::string_view text) {
  // Returns empty for text that is not yyyy-MM-dd; callers replace that with the current time.
  return pf::DateFormatter("yyyy-MM-dd", "en_US_POSIX", "GMT").parse(text);
}

// "a|b" -> {a, b}; a value without "|" is all first part.
std::pair<std::string, std::string> splitArea(const std::string& value) {
  // Only the first bar splits: a|b|c gives a and b|c.
  auto bar = value.find('|');
  if (bar == std::string::npos) return {value, ""};
  return {value.substr(0, bar), value.substr(bar + 1)};
}

// The editor fields: the row each fills and the key it is posted under.
struct EditorField {
  int type;
  int row;
  const char* key;
};
// Each editor type appears once, so a loop over this table finds at most one match for a row, a
// type or a key.
constexpr EditorField kEditorFields[] = {
    {EditTypeNickname, 1, "nick_name"}, {EditTypeSignature, 5, "signature"}, {EditTypeQQ, 6, "qq"}, {EditTypeWeibo, 7, "weibo"}};

const EditorField* editorFieldForKey(const std::string& key) {
  // Keys such as sex, birth and loc1loc2 are not in the table and give null, which is how callers
  // tell editor fields from picker fields.
  for (const auto& f : kEditorFields)
    if (key == f.key) return &f;
  return nullptr;
}

}  // namespace

std::shared_ptr<MyDetail> MyDetail::init() {
  auto page = std::shared_ptr<MyDetail>(new MyDetail());
  page->setTitle("个人详情");
  return page;
}

MyDetail::~MyDetail() {
  // The alert may outlive the page, so its delegate is cleared before the page goes away.
  if (alert_) alert_->setDelegate({});
}

std::shared_ptr<MyDetail> MyDetail::selfPage() { return std::static_pointer_cast<MyDetail>(shared_from_this()); }

std::string MyDetail::selfHeadPath() { return FileOperation::getImagePath_folderType(kSelfHeadFile, FolderTypeImageCache); }

// ---- Loading

void MyDetail::loadProvinces() {
  // Cleared first, so a missing or malformed city plist leaves both lists empty rather than stale;
  // each province's name is read from its state entry.
  provinces_ = pf::Value();
  provinceNames_.clear();
  const std::string path = pf::AppHome::pathForResource("city", "plist");
  if (!path.empty())
    if (auto list = pf::plist::readFile(path); list.ok() && list.value().isArray()) provinces_ = list.value();
  if (provinces_.isArray())
    for (const auto& p : provinces_.items()) provinceNames_.push_back(p["state"].asText());
}

void MyDetail::citiesForProvince(const std::string& name) {
  cities_.clear();
  // An unknown or empty name falls back to the first province's cities; with no provinces at all,
  // the list stays empty.
  if (!provinces_.isArray() || provinces_.empty()) return;
  const pf::Value* chosen = &provinces_.items()[0];
  for (const auto& p : provinces_.items())
    if (p["state"].asText() == name) {
      chosen = &p;
      break;
    }
  const pf::Value& list = (*chosen)["cities"];
  if (list.isArray())
    for (const auto& c : list.items()) cities_.push_back(c.asText());
}

void MyDetail::fillRows() {
  const auto& e = *personInfoEntity_;
  // Row 0 is the avatar row and has no text of its own, hence the empty first entries.
  arrayName_ = {"", "昵称:", "性别:", "生日:", "地区:", "签名:", "QQ:", "微博:"};
  std::string area = e.loc1 + e.loc2;
  // The server's placeholder area for a user who never chose one.
  if (e.loc1 == "beijing" && e.loc2 == "haidian") area.clear();
  // Birth is cut to its first ten characters, the yyyy-MM-dd part, and a QQ of 0 is shown as
  // empty.
  arrayContent_ = {"",
                   e.nick_name,
                   EntityText::boolValue(e.sex) ? kSexMale : kSexFemale,
                   e.birth.size() > 10 ? e.birth.substr(0, 10) : e.birth,
                   area,
                   e.signature,
                   e.qq == "0" ? std::string() : e.qq,
                   e.weibo};
}

void MyDetail::viewDidLoad() {
  pf::ViewController::viewDidLoad();
  // When the owner gave no entity an empty one is made, so the rest of the page dereferences
  // personInfoEntity_ without a check.
  if (!personInfoEntity_) personInfoEntity_ = PersonInfoEntity::create();
  pickerType_ = PickerNone;
  loadProvinces();
  // Loads the cities of the stored province, so the area wheel's second component has rows before
  // any selection.
  citiesForProvince(personInfoEntity_->loc1);
  auto v = view();
  v->setBackgroundPatternImage(AppImages::named("zq_bg_white.png"));
  v->setBackgroundColor(pf::Color::white());
  const pf::Rect b = v->bounds();
  // The table is inset 10 points on each side and ends 44 points above the bottom.
  table_ = pf::TableView::create(pf::Rect{10, 0, b.width() - 20, b.height() - 44}, pf::TableViewStyle::Plain);
  table_->setBackgroundColor(pf::Color::clear());
  table_->setSeparatorStyle(pf::TableViewCellSeparatorStyle::None);
  table_->setDataSource(std::static_pointer_cast<pf::TableViewDataSource>(selfPage()));
  table_->setDelegate(std::static_pointer_cast<pf::TableViewDelegate>(selfPage()));
  v->addSubview(table_);
  fillRows();
  // The area pair starts as the stored one; ButtonClick overwrites it with the picked pair before
  // posting, and updateReplied copies it into the entity.
  selectAreaCity_ = personInfoEntity_->loc1;
  selectAreaPlace_ = personInfoEntity_->loc2;
}

void MyDetail::viewWillAppear(bool animated) {
  pf::ViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    nav->setNavigationBarHidden(false, true);
    if (auto kl = std::dynamic_pointer_cast<KLNavigationController>(nav))
      kl->setTitle_viewController("个人详情", selfController());
  }
  // An editor lives until the page shows again.
  editName_.reset();
  editSig_.reset();
  editQQ_.reset();
  editWeibo_.reset();
  hideHud();
}

void MyDetail::viewWillDisappear(bool animated) {
  pf::ViewController::viewWillDisappear(animated);
  hideHud();
}

void MyDetail::hideHud() {
  if (isViewLoaded()) pf::Hud::hideAllInView(view(), false);
}

bool MyDetail::isSexLocked() const {
  // A missing entity counts as unlocked; only a sex_editable whose integer value is 0 locks the
  // sex row.
  return personInfoEntity_ && EntityText::intValue(personInfoEntity_->sex_editable) == 0;
}

std::shared_ptr<editMyPage> MyDetail::openEditor() const {
  // Returns the first editor still held, checking name, signature, QQ and then weibo; returns null
  // when none is held.
  for (auto* e : {&editName_, &editSig_, &editQQ_, &editWeibo_})
    if (*e) return *e;
  return nullptr;
}

// ---- Rows

int MyDetail::tableView_numberOfRowsInSection(pf::TableView&, int) { return kRows; }

std::optional<double> MyDetail::tableView_heightForRowAtIndexPath(pf::TableView&, pf::IndexPath ip) {
  return ip.row == 0 ? kAvatarRowHeight : kRowHeight;
}

std::shared_ptr<pf::TableViewCell> MyDetail::tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  const int row = ip.row;
  // Row 0 uses the avatar cell when editing and the Forbin cell otherwise. Other rows use category
  // cells when editing, except a locked sex row, and no-expand cells otherwise.
  int kind = DetailCellNoExpand;
  if (row == 0) kind = isModify_ ? DetailCellAvatar : DetailCellForbin;
  else if (isModify_ && !(row == 2 && isSexLocked())) kind = DetailCellCategory;
  const std::string identifier = *myDetailCell::cellIdentifierForType(kind);
  auto cell = std::dynamic_pointer_cast<myDetailCell>(tv.dequeueReusableCellWithIdentifier(identifier));
  // The background is built only for a newly made cell, sized for the row that made it; a dequeued
  // cell keeps the background it already has.
  if (!cell) {
    cell = myDetailCell::initWithReuseIdentifier(identifier);
    const double h = row == 0 ? kAvatarRowHeight : kRowHeight;
    auto back = pf::ImageView::create(pf::Rect{0, 0, tv.bounds().width(), h});
    back->setImage(centreStretched(row == 0 ? "zq_bg_information_the first.png" : "zq_bg_information_the last.png"));
    cell->setBackgroundView(back);
  }
  const auto& e = *personInfoEntity_;
  if (row == 0) {
    cell->setContentName(isModify_ ? arrayName_[0] : std::string());
    // The stored avatar is the signed-in user's own face: only the own page may fall back on it.
    std::shared_ptr<const pf::Image> placeholder;
    // The file is read only in edit mode; when not editing, or when the file is unreadable, the
    // no-head image becomes the placeholder.
    if (isModify_)
      if (auto bytes = pf::files::read(selfHeadPath()); bytes.ok()) placeholder = pf::Image::decode(bytes.value());
    if (!placeholder) placeholder = centreStretched("bg_no head_70px.png");
    cell->setAvatarName(placeholder);
    // An empty head id keeps the placeholder; otherwise the web image is loaded into the avatar
    // view, with the placeholder shown meanwhile.
    if (!e.head.empty()) {
      const std::string url = Command::getImageUrlWithID_imageSize_isEdit_isHead(e.head, "b80_80", true, true);
      WebCache::setImageWithURL_placeholderImage_isCustomCacheKey(cell->Avatar(), url, placeholder, true);
    }
    if (isModify_) {
      // The old prompt is removed before a new one is made, so redrawing row 0 never stacks
      // prompts.
      if (promptLabel_) promptLabel_->removeFromSuperview();
      promptLabel_ = pf::Label::create(pf::Rect{0, 0, 120, 20});
      promptLabel_->setText("点击可设置头像");
      promptLabel_->setTextAlignment(pf::TextAlignment::Center);
      promptLabel_->setTextColor(pf::Color::fromRGBA(99 / 255.0, 99 / 255.0, 99 / 255.0));
      promptLabel_->setFont(pf::Font::system(14));
      promptLabel_->setBackgroundColor(pf::Color::clear());
      // Centred across the table, 56 points down the 102-point avatar row.
      promptLabel_->setCenter({tv.bounds().width() / 2, 56});
      cell->contentView()->addSubview(promptLabel_);
    }
    return cell;
  }
  cell->setContentName(arrayContent_[row]);
  cell->setName(arrayName_[row]);
  // A reused cell may still carry the sex note from an earlier row 2, so the tagged label is
  // looked up and hidden wherever it is not wanted.
  auto note = std::dynamic_pointer_cast<pf::Label>(cell->contentView()->viewWithTag(kSexPromptTag));
  if (isModify_ && row == 2 && !e.sex_prompt.empty()) {
    if (!note) {
      note = pf::Label::create(pf::Rect{100, 0, 190, kRowHeight});
      note->setTag(kSexPromptTag);
      note->setTextColor(pf::Color::red());
      note->setFont(pf::Font::system(11));
      note->setNumberOfLines(0);
      note->setBackgroundColor(pf::Color::clear());
      cell->contentView()->addSubview(note);
    }
    note->setText(e.sex_prompt);
    note->setHidden(false);
  } else if (note) {
    note->setHidden(true);
  }
  return cell;
}

void MyDetail::redrawRow(int row) {
  // Reloads only this row of section 0, without animation, so its cell is rebuilt through
  // tableView_cellForRowAtIndexPath.
  if (table_) table_->reloadRowsAtIndexPaths({pf::IndexPath{0, row}}, pf::TableViewRowAnimation::None);
}

void MyDetail::tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) {
  // Deselected first, so the row never stays highlighted, even when not editing.
  tv.deselectRowAtIndexPath(ip, false);
  if (!isModify_) return;
  // A panel left open by an earlier picker is hidden before another row's action starts.
  if (panel_) panel_->setHidden(true);
  // The dark overlay is made once and kept hidden; showDatePickerView puts the panel inside it.
  if (!hazy_) {
    hazy_ = pf::View::create(view()->bounds());
    hazy_->setBackgroundColor(pf::Color::fromRGBA(0, 0, 0, 0.8));
    hazy_->setHidden(true);
    view()->addSubview(hazy_);
  }
  const int row = ip.row;
  if (row == 0) {
    presentCamera();
    return;
  }
  // Rows 1, 5, 6 and 7 match an editor field. A new editor is pushed with the row's current text
  // and kept in the slot for its type until viewWillAppear clears it.
  for (const auto& f : kEditorFields) {
    if (f.row != row) continue;
    auto editor = editMyPage::init();
    editor->setAdelegate(std::static_pointer_cast<editMyPageDelegate>(selfPage()));
    editor->setEditType(f.type);
    editor->setEditName(arrayContent_[row]);
    switch (f.type) {
      case EditTypeNickname: editName_ = editor; break;
      case EditTypeSignature: editSig_ = editor; break;
      case EditTypeQQ: editQQ_ = editor; break;
      default: editWeibo_ = editor; break;
    }
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
    return;
  }
  // Rows 2 to 4 set the picker kind before the panel opens; a locked sex row and any other row
  // return without opening it.
  if (row == 2) {
    if (isSexLocked()) return;
    pickerType_ = PickerSex;
  } else if (row == 3) {
    pickerType_ = PickerBirthday;
  } else if (row == 4) {
    pickerType_ = PickerArea;
  } else {
    return;
  }
  showDatePickerView();
}

// ---- The picker panel

void MyDetail::showDatePickerView() {
  // The panel and its toolbar are built on first use and then reused; both toolbar items call
  // ButtonClick through a weak pointer, and their tag tells Cancel from Done.
  const pf::Rect b = view()->bounds();
  auto self = selfPage();
  if (!panel_) {
    // The panel starts halfway down the view and is 44 points taller than the half below it; each
    // picker sits under the 44-point toolbar.
    panel_ = pf::View::create(pf::Rect{0, b.height() / 2, b.width(), b.height() / 2 + 44});
    panel_->setBackgroundColor(pf::Color::clear());
    toolbar_ = pf::Toolbar::create(pf::Rect{0, 0, b.width(), 44});
    toolbar_->setBarStyle(pf::BarStyle::Black);
    std::weak_ptr<MyDetail> weak = self;
    auto press = [weak](pf::BarButtonItem& item) {
      if (auto s = weak.lock()) s->ButtonClick(item.tag);
    };
    auto cancel = pf::Toolbar::systemItem(pf::BarButtonSystemItem::Cancel, weak, press);
    cancel->tag = kCancelTag;
    auto done = pf::Toolbar::systemItem(pf::BarButtonSystemItem::Done, weak, press);
    done->tag = kDoneTag;
    toolbar_->setItems({cancel, pf::Toolbar::systemItem(pf::BarButtonSystemItem::FlexibleSpace), done});
    panel_->addSubview(toolbar_);
    hazy_->addSubview(panel_);
  }
  const pf::Rect pickerFrame{0, 44, b.width(), b.height() / 2};
  std::shared_ptr<pf::View> front;
  const auto& e = *personInfoEntity_;
  if (pickerType_ == PickerSex) {
    if (!pickerSex_) {
      pickerSex_ = pf::PickerView::create(pickerFrame);
      pickerSex_->showsSelectionIndicator = true;
      pickerSex_->setDelegate(std::static_pointer_cast<pf::PickerViewDelegate>(self));
      pickerSex_->setDataSource(std::static_pointer_cast<pf::PickerViewDataSource>(self));
      panel_->addSubview(pickerSex_);
    }
    // An empty sex counts as 0; when the value is not in sexArray_, the wheel keeps its last row.
    const std::string sex = e.sex.empty() ? "0" : e.sex;
    auto it = std::find(sexArray_.begin(), sexArray_.end(), sex);
    if (it != sexArray_.end()) pickerSex_->selectRow(static_cast<int>(it - sexArray_.begin()), 0, false);
    front = pickerSex_;
  } else if (pickerType_ == PickerArea) {
    if (!pickerArea_) {
      pickerArea_ = pf::PickerView::create(pickerFrame);
      pickerArea_->showsSelectionIndicator = true;
      pickerArea_->setDelegate(std::static_pointer_cast<pf::PickerViewDelegate>(self));
      pickerArea_->setDataSource(std::static_pointer_cast<pf::PickerViewDataSource>(self));
      panel_->addSubview(pickerArea_);
    }
    // A stored province or city that is not in the lists selects row 0. The city list is rebuilt
    // for the chosen province before component 1 is reloaded, so its rows exist when one is
    // selected.
    auto p = std::find(provinceNames_.begin(), provinceNames_.end(), e.loc1);
    selectCity_ = p == provinceNames_.end() ? 0 : static_cast<int>(p - provinceNames_.begin());
    citiesForProvince(selectCity_ < static_cast<int>(provinceNames_.size()) ? provinceNames_[selectCity_] : "");
    auto c = std::find(cities_.begin(), cities_.end(), e.loc2);
    selectArea_ = c == cities_.end() ? 0 : static_cast<int>(c - cities_.begin());
    pickerArea_->selectRow(selectCity_, 0, false);
    pickerArea_->reloadComponent(1);
    pickerArea_->selectRow(selectArea_, 1, false);
    front = pickerArea_;
  } else if (pickerType_ == PickerBirthday) {
    if (!datePicker_) {
      datePicker_ = pf::DatePicker::create(pickerFrame);
      datePicker_->setMode(pf::DatePickerMode::Date);
      // The wheels show days in GMT, the zone birthdays are read and written in.
      datePicker_->setTimeZone("GMT");
      datePicker_->setMinimumDate(dayFromText(kEarliestBirthday));
      datePicker_->setMaximumDate(pf::now());
      panel_->addSubview(datePicker_);
    }
    // The day part of the stored birthday sets the wheel; an empty or unparseable birthday starts
    // the wheel at today.
    const std::string day = e.birth.size() > 10 ? e.birth.substr(0, 10) : e.birth;
    selectDate_ = dayFromText(day).value_or(pf::now());
    datePicker_->setDate(selectDate_, false);
    front = datePicker_;
  }
  // All pickers live in the same panel, so the current one is raised above any built earlier.
  if (front) panel_->bringSubviewToFront(front);
  showPanel();
}

void MyDetail::showPanel() {
  view()->bringSubviewToFront(hazy_);
  hazy_->setHidden(false);
  panel_->setHidden(false);
  // Alpha is reset here because hidePanel animates it down to 0.
  panel_->setAlpha(1);
  // The panel slides in from the top of its place.
  pf::Animation::transition(panel_, kPanelDuration, pf::TransitionType::MoveIn, pf::TransitionSubtype::FromTop, 0,
                            nullptr, nullptr);
}

void MyDetail::hidePanel() {
  if (hazy_) hazy_->setHidden(true);
  if (!panel_) return;
  panel_->setHidden(true);
  // The panel is already hidden; the fade only leaves its alpha at 0, which showPanel undoes.
  pf::Animation::animate(kPanelDuration, 0, 0, [panel = panel_] { panel->setAlpha(0); }, nullptr);
}

bool MyDetail::isPanelShown() const { return hazy_ && panel_ && !hazy_->isHidden() && !panel_->isHidden(); }

void MyDetail::ButtonClick(int tag) {
  // Both buttons close the panel; only Done acts on the picker that was shown.
  hidePanel();
  if (tag != kDoneTag) return;
  const auto& e = *personInfoEntity_;
  if (pickerType_ == PickerSex && pickerSex_) {
    // A negative selected row is read as 0 and a row past the end as the last value, which keeps
    // the index inside sexArray_.
    const int row = std::max(0, pickerSex_->selectedRowInComponent(0));
    const std::string value = sexArray_[std::min<std::size_t>(row, sexArray_.size() - 1)];
    if (value == e.sex) return;
    // Without a server prompt the change posts at once; with one, an action sheet asks first, and
    // actionSheet_clickedButtonAtIndex does the posting.
    if (e.sex_prompt.empty()) {
      PostDataInfo_ValueData("sex", value);
      return;
    }
    auto sheet = pf::ActionSheet::create("您是否确定修改？", std::static_pointer_cast<pf::ActionSheetDelegate>(selfPage()),
                                         "取消", "", {"确定"});
    sheet->showInView(view());
  } else if (pickerType_ == PickerArea && pickerArea_) {
    // Rows out of range give empty names rather than reading past either list.
    const int provinceRow = std::max(0, pickerArea_->selectedRowInComponent(0));
    const int cityRow = std::max(0, pickerArea_->selectedRowInComponent(1));
    std::string province = provinceRow < static_cast<int>(provinceNames_.size()) ? provinceNames_[provinceRow] : "";
    std::string city = cityRow < static_cast<int>(cities_.size()) ? cities_[cityRow] : "";
    // The second wheel names the province that counts, should the first have moved on alone.
    if (provinces_.isArray())
      for (const auto& p : provinces_.items()) {
        std::vector<std::string> list;
        if (p["cities"].isArray())
          for (const auto& c : p["cities"].items()) list.push_back(c.asText());
        // If the city list shown still equals province A's list, A is posted even when the first
        // wheel now shows B.
        if (list == cities_) {
          if (p["state"].asText() != province) province = p["state"].asText();
          break;
        }
      }
    selectAreaCity_ = province;
    selectAreaPlace_ = city;
    // The pair is posted joined by a bar, which splitArea undoes: province A and city B post as
    // A|B.
    PostDataInfo_ValueData("loc1loc2", province + "|" + city);
  } else if (pickerType_ == PickerBirthday && datePicker_) {
    // The date is posted as yyyy-MM-dd in GMT, the zone the wheel shows.
    PostDataInfo_ValueData("birth", dayText(datePicker_->date()));
  }
}

void MyDetail::actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) {
  // Only index 0, the sheet's one other button, posts, and only when it is not the cancel index;
  // the value is read again from the wheel and clamped as in ButtonClick.
  if (index != 0 || index == sheet.cancelButtonIndex() || !pickerSex_) return;
  const int row = std::max(0, pickerSex_->selectedRowInComponent(0));
  PostDataInfo_ValueData("sex", sexArray_[std::min<std::size_t>(row, sexArray_.size() - 1)]);
}

// The area picker is told apart by address; every other picker is treated as the sex picker.
int MyDetail::numberOfComponentsInPickerView(pf::PickerView& pv) { return &pv == pickerArea_.get() ? 2 : 1; }

int MyDetail::pickerView_numberOfRowsInComponent(pf::PickerView& pv, int component) {
  if (&pv == pickerArea_.get())
    return static_cast<int>(component == 0 ? provinceNames_.size() : cities_.size());
  return static_cast<int>(sexArray_.size());
}

std::optional<std::string> MyDetail::pickerView_titleForRow_forComponent(pf::PickerView& pv, int row, int component) {
  if (&pv == pickerArea_.get()) {
    const auto& list = component == 0 ? provinceNames_ : cities_;
    // Rows outside a list give an empty title instead of reading past its end.
    return row >= 0 && row < static_cast<int>(list.size()) ? list[row] : std::string();
  }
  // Row 0 shows the male text and every other row shows the female text.
  return std::string(row == 0 ? kSexMale : kSexFemale);
}

std::optional<double> MyDetail::pickerView_widthForComponent(pf::PickerView& pv, int) {
  return &pv == pickerArea_.get() ? 150.0 : 300.0;
}

std::optional<double> MyDetail::pickerView_rowHeightForComponent(pf::PickerView&, int) { return 40.0; }

void MyDetail::pickerView_didSelectRow_inComponent(pf::PickerView& pv, int row, int component) {
  // Only a change on the province wheel matters: the city list is rebuilt, and the city wheel is
  // reloaded and reset to its first row.
  if (&pv != pickerArea_.get() || component != 0) return;
  citiesForProvince(row >= 0 && row < static_cast<int>(provinceNames_.size()) ? provinceNames_[row] : "");
  pv.reloadComponent(1);
  pv.selectRow(0, 1, false);
}

// ---- The editors

void MyDetail::PostEditedInfo_Type(const std::string& text, int editType) {
  // Text equal to the row's current content is not posted; the open editor is told through
  // getResInfo(false) instead. Types not in kEditorFields do nothing.
  for (const auto& f : kEditorFields) {
    if (f.type != editType) continue;
    if (text == arrayContent_[f.row]) {
      if (auto editor = openEditor()) editor->getResInfo(false);
      return;
    }
    PostDataInfo_ValueData(f.key, text);
    return;
  }
}

void MyDetail::GetEditedName(const std::string& text) {
  arrayContent_[1] = text;
  personInfoEntity_->nick_name = text;
  redrawRow(1);
}

void MyDetail::GetEditedSig(const std::string& text) {
  arrayContent_[5] = text;
  personInfoEntity_->signature = text;
  redrawRow(5);
}

void MyDetail::GetEditedQQ(const std::string& text) {
  // A QQ of 0 is shown as empty but stored in the entity as received.
  arrayContent_[6] = text == "0" ? std::string() : text;
  personInfoEntity_->qq = text;
  redrawRow(6);
}

void MyDetail::GetEditedWeibo(const std::string& text) {
  arrayContent_[7] = text;
  personInfoEntity_->weibo = text;
  redrawRow(7);
}

// ---- The update

std::string MyDetail::updateBody(const std::string& key, const std::string& value) const {
  const auto& e = *personInfoEntity_;
  // The changed field takes value, and every other field is read from the displayed rows or the
  // entity, so each post sends the whole profile.
  auto pick = [&](const char* field, const std::string& otherwise) { return key == field ? value : otherwise; };
  std::string loc1 = e.loc1, loc2 = e.loc2;
  // For example, the value A|B gives loc1 A and loc2 B.
  if (key == "loc1loc2") std::tie(loc1, loc2) = splitArea(value);
  std::string qq = pick("qq", arrayContent_[6]);
  // An empty QQ is posted as 0, the value that fillRows shows as empty.
  if (qq.empty()) qq = "0";
  // With no token, an empty one is posted.
  const std::string token = LoginManage::instance()->token().value_or("");
  const std::pair<const char*, std::string> parts[] = {
      {"uid=", e.uid},
      {"&nick_name=", pick("nick_name", arrayContent_[1])},
      {"&sex=", pick("sex", arrayContent_[2] == kSexMale ? "1" : "0")},
      {"&birth=", pick("birth", arrayContent_[3])},
      {"&loc1=", loc1},
      {"&loc2=", loc2},
      {"&signature=", pick("signature", arrayContent_[5])},
      {"&qq=", qq},
      {"&weibo=", pick("weibo", arrayContent_[7])},
      // Escaped like the rest: a token holding "&" or "+" must not break the form.
      {"&token=", token},
  };
  std::string body;
  // Each name is appended as it is and each value is URL-encoded, so key sex with value 1 puts
  // &sex=1 in the body among the other fields.
  for (const auto& [name, text] : parts) body += name + urlEncode::encodeURL(text);
  return body;
}

void MyDetail::PostDataInfo_ValueData(const std::string& key, const std::string& value) {
  // Does nothing outside edit mode or without an entity.
  if (!isModify_ || !personInfoEntity_) return;
  // Any HUD is hidden before the spinner is shown, so the page has one spinner; hideHud in
  // updateReplied or requestWrong removes it.
  pf::Hud::hideAllInView(view(), false);
  pf::Hud::showInView(view(), pf::HudStyle::Spinner);
  const std::string body = updateBody(key, value);
  // The request type and value travel in the parameters, and the reply handlers read them back
  // from the request info to know which field was posted and with what value.
  auto params = pf::Value::dict({{"url", std::string(Command::AppServerBase) + "photos/LOGIC/user/update.php?"},
                                 {"databody", pf::Bytes(body.begin(), body.end())},
                                 {"requstType", key},
                                 {"requstValue", value}});
  PubFun::RequstPostMethod_Method_Ade(params, kUpdateCode, std::dynamic_pointer_cast<RequestCallback>(selfPage()));
}

void MyDetail::requestSucces(RequestInfo info) {
  // Replies are told apart by request code; any other code is ignored.
  const std::string code = info[kRequestInfoCode].asText();
  if (code == kUpdateCode) updateReplied(info);
  else if (code == kUploadHeadCode) uploadReplied(info);
}

void MyDetail::refreshProfile() {
  if (auto d = profileDelegate()) d->refreshProfileView();
}

void MyDetail::unlockEditor(const std::string& key) {
  // Only editor fields unlock an editor; picker keys leave it as it is.
  if (!editorFieldForKey(key)) return;
  if (auto editor = openEditor()) editor->enableEdit();
}

void MyDetail::showSignedInElsewhere() {
  // The old alert's delegate is cleared before the alert is replaced, so it can no longer call
  // back into this page.
  if (alert_) alert_->setDelegate({});
  alert_ = pf::AlertView::create("", kSignedInElsewhereText, std::static_pointer_cast<pf::AlertViewDelegate>(selfPage()),
                                 "取消", {"确定"});
  alert_->show();
}

void MyDetail::alertView_clickedButtonAtIndex(pf::AlertView&, int index) {
  // Index 1 is the confirm button, which starts the login flow.
  if (index == 1) LoginManage::instance()->loginAction(selfController());
}

void MyDetail::updateReplied(const RequestInfo& info) {
  hideHud();
  const auto reply = ResponseEnvelope::read(info[kRequestInfoData]);
  // An unreadable reply counts as status 1, so it takes the error path.
  const int status = reply.readable() ? reply.status() : 1;
  const std::string key = info["requstType"].asText();
  const std::string value = info["requstValue"].asText();
  if (status == ResponseEnvelope::kSignedInElsewhere) {
    unlockEditor(key);
    showSignedInElsewhere();
    return;
  }
  // Any other non-zero status re-enables the editor and shows the server's description; nothing is
  // stored.
  if (status != 0) {
    unlockEditor(key);
    HTTPConnection::networkDescription_errorCode(reply.desc(), status);
    return;
  }
  auto& e = *personInfoEntity_;
  auto login = LoginManage::instance();
  bool refresh = false;
  if (auto field = editorFieldForKey(key)) {
    // The editor is told of success before the row and the login store change; nickname and
    // signature changes also refresh the profile view.
    if (auto editor = openEditor()) editor->getResInfo(false);
    switch (field->type) {
      case EditTypeNickname:
        GetEditedName(value);
        login->savePersonInfo_forKey(pf::Value(value), "PersonInfoNickName");
        refresh = true;
        break;
      case EditTypeSignature:
        GetEditedSig(value);
        login->savePersonInfo_forKey(pf::Value(value), "PersonInfoSignature");
        refresh = true;
        break;
      case EditTypeQQ:
        GetEditedQQ(value);
        login->savePersonInfo_forKey(pf::Value(value), "PersonInfoQQ");
        break;
      default:
        GetEditedWeibo(value);
        login->savePersonInfo_forKey(pf::Value(value), "PersonInfoWeibo");
        break;
    }
  } else if (key == "sex") {
    const bool male = EntityText::boolValue(value);
    arrayContent_[2] = male ? kSexMale : kSexFemale;
    // Here sex_editable can only change to 0, as told by the reply; the prompt is cleared, so the
    // row loses its note when redrawn.
    if (reply.object()["sex_editable"].asText() == "0") e.sex_editable = "0";
    e.sex_prompt.clear();
    e.sex = value;
    redrawRow(2);
    login->savePersonInfo_forKey(pf::Value(male ? "1" : "0"), "PersonInfoSex");
    refresh = true;
  } else if (key == "birth") {
    arrayContent_[3] = value;
    e.birth = value;
    redrawRow(3);
    login->savePersonInfo_forKey(pf::Value(value), "PersonInfoBirth");
  } else if (key == "loc1loc2") {
    const auto [first, second] = splitArea(value);
    // The row shows province and city run together, as fillRows does, while the entity takes the
    // pair saved by ButtonClick.
    arrayContent_[4] = first + second;
    e.loc1 = selectAreaCity_;
    e.loc2 = selectAreaPlace_;
    redrawRow(4);
    login->savePersonInfo_forKey(pf::Value(first), "PersonInfoLoc1");
    login->savePersonInfo_forKey(pf::Value(second), "PersonInfoLoc2");
  }
  if (refresh) refreshProfile();
}

// ---- The avatar

void MyDetail::presentCamera() {
  auto camera = CameraViewController::initWithNibName_bundle_CameraType("CameraViewController", "", CameraTypeAvatar);
  auto wrap = KLNavigationController::initWithRootViewController(camera);
  if (auto nav = navigationController()) nav->presentViewController(wrap, true);
}

std::string MyDetail::compressedDataWith(const std::function<std::string(double)>& encode) {
  // Starts at quality 0.9 and drops by 0.2 while the data is over 500 thousand bytes: 600,000
  // bytes at 0.9 gives 600, which is over 500, so it re-encodes at 0.7.
  double quality = 0.9;
  std::string data = encode(quality);
  while (data.size() / 1000 > 500 && quality > 0) {
    quality -= 0.2;
    data = encode(quality);
  }
  return data;
}

std::string MyDetail::compressedDataFromImage(const std::shared_ptr<const pf::Image>& picture) {
  if (!picture) return {};
  return compressedDataWith([&](double quality) {
    // A picture that is not upright is redrawn upright before encoding; if that fails, the result
    // is empty.
    if (picture->orientation() == pf::Orientation::Up) return picture->encodeJPEG(quality);
    auto upright = picture->upright();
    return upright ? upright->encodeJPEG(quality) : std::string();
  });
}

void MyDetail::uploadImage(const std::shared_ptr<const pf::Image>& picture) {
  auto login = LoginManage::instance();
  // A signed-out user is sent to login and nothing is uploaded; the edit-mode and picture checks
  // come after this.
  if (!login->isLogin()) {
    login->loginAction(selfController());
    return;
  }
  if (!isModify_ || !picture) return;
  const std::string data = compressedDataFromImage(picture);
  const std::string path = selfHeadPath();
  // The compressed picture is written to the self-head file first because the upload reads it from
  // that path; empty data or a failed write stops here.
  if (data.empty() || !pf::files::writeAtomic(path, data).ok()) return;
  auto info = pf::Value::dict({{kRequestInfoCode, kUploadHeadCode},
                               {kRequestInfoUrl, Command::uploadUserHead(login->uid().value_or(""))},
                               {"uploadInfo", pf::Value::dict({{"photoPath", path}})},
                               {kAvatarSerialKey, static_cast<std::int64_t>(++latestAvatarUpload())}});
  HTTPConnection::sharedInstance()->uploadItem_withInfo(std::dynamic_pointer_cast<RequestCallback>(selfPage()), info);
}

void MyDetail::uploadReplied(const RequestInfo& info) {
  const auto reply = ResponseEnvelope::read(info[kRequestInfoData]);
  const int status = reply.readable() ? reply.status() : 1;
  // Any failure, including being signed in elsewhere, removes the file if this was the latest
  // upload.
  if (status != 0) dropRefusedAvatar(info);
  if (status == ResponseEnvelope::kSignedInElsewhere) {
    showSignedInElsewhere();
    return;
  }
  if (status != 0) {
    HTTPConnection::networkDescription_errorCode(reply.desc(), status);
    return;
  }
  // On success the returned signature becomes the head id in the store and in the entity, and the
  // row 0 cell shows the uploaded file decoded again.
  const std::string sig = reply.object()["image_contsign"].asText();
  PubFun::SetStoreContentSig(sig);
  personInfoEntity_->head = sig;
  LoginManage::instance()->savePersonInfo_forKey(pf::Value(sig), "PersonInfoHead");
  if (auto bytes = pf::files::read(selfHeadPath()); bytes.ok()) smallData_ = pf::Image::decode(bytes.value());
  // When the table gives no cell for row 0, nothing is redrawn here.
  if (table_)
    if (auto cell = std::dynamic_pointer_cast<myDetailCell>(table_->cellForRowAtIndexPath({0, 0})))
      cell->setAvatarName(smallData_);
  refreshProfile();
}

// With uploads 1 and 2 sent, a failure of upload 1 leaves the file, since it holds picture 2.
void MyDetail::dropRefusedAvatar(const RequestInfo& info) {
  // The file holds the picture of the latest upload only; an older one's failure leaves it.
  if (info[kAvatarSerialKey].asInt() == static_cast<std::int64_t>(latestAvatarUpload()))
    pf::files::remove(selfHeadPath());
}

void MyDetail::requestWrong(RequestInfo info) {
  // A failed upload removes its file under the same serial rule; a failed update also re-enables
  // the editor for its field.
  if (info[kRequestInfoCode].asText() == kUploadHeadCode) dropRefusedAvatar(info);
  hideHud();
  HTTPConnection::displayNetworkStatus(requestErrorCode(info));
  if (info[kRequestInfoCode].asText() == kUpdateCode) unlockEditor(info["requstType"].asText());
}
