// The personal-detail page and its one-field editor as the user meets them, against the fixture
// server: the update body of each field, what sends nothing, the sex lock, which changes redraw
// the profile, the refusals, read-only mode, the editor's counts, and a new avatar through the
// camera's square crop.
#include <gtest/gtest.h>

#include <mutex>

#include "account/LoginManage.h"
#include "app/AppTestFixture.h"
#include "app/KLNavigationController.h"
#include "camera/CameraTestSupport.h"
#include "camera/CameraViewController.h"
#include "camera/ImageCropper.h"
#include "model/PersonInfoEntity.h"
#include "platform/core/app_home.h"
#include "platform/core/date_format.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/gfx/image.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/toolbar.h"
#include "profile/MyDetail.h"
#include "profile/editMyPage.h"
#include "profile/myDetailCell.h"

namespace {

using apptest::reply;

// The update endpoint; each field change is one POST here, and requestsTo on it collects what the
// page sent.
constexpr char kUpdatePath[] = "/photos/LOGIC/user/update.php";
constexpr char kHeadPath[] = "/photos/LOGIC/user/update_head.php";
// One navigation transition's length; running the loop this long lets a push, pop or panel
// animation finish before the test looks at the screen.
const double kPush = pf::NavigationController::kTransitionDuration;

// The profile page's side of the page: counts the redraws it is asked for.
struct ProfileSpy : ProfileViewControllerDelegate {
  int refreshes = 0;
  void refreshProfileView() override { ++refreshes; }
};

class MyDetailTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The token holds "&" and "+", so the body checks below show that it is escaped and not split
    // into extra fields.
    LoginManage::instance()->setSession("7", "me", "t&k+1", "tolvan");
    auto stored = PersonInfoEntity::create();
    stored->uid = "7";
    // A cached profile must exist for the session, because a success on the page writes the change
    // into it and the first test reads it back from LoginManage.
    LoginManage::instance()->savePersonInfo(stored);
    // The reply is read under the lock because setUpdateReply changes it between cases while the
    // handler may be answering.
    server.route("POST", kUpdatePath, [this](const kltest::RecordedRequest&) {
      std::lock_guard<std::mutex> lock(mutex);
      return reply(200, updateReply);
    });
    // A taken upload; "55,66" is the value the avatar tests expect to land in the record's head.
    server.route("POST", kHeadPath, reply(200, R"({"status":0,"image_contsign":"55,66"})"));
    makeWindow();
    // A blank root controller lets the page be pushed and popped, so topViewController tells
    // whether an editor is still open.
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    run(kPush);
  }

  void setUpdateReply(std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    updateReply = std::move(body);
  }

  // Every row gets a value. With qq "0" the row shows empty, with sex "1" it shows 男, and the time
  // is cut from birth. With sex_editable "1" the sex row stays open. Only the own page gets the
  // spy, so another user's page has no one to redraw.
  std::shared_ptr<MyDetail> open(bool own) {
    entity = PersonInfoEntity::create();
    entity->uid = "7";
    entity->nick_name = "阿明";
    entity->sex = "1";
    entity->birth = "1990-05-01 00:00:00";
    entity->loc1 = "北京";
    entity->loc2 = "海淀";
    entity->signature = "你好 世界";
    entity->qq = "0";
    entity->weibo = "ming@wb";
    entity->sex_editable = "1";
    page = MyDetail::init();
    page->setPersonInfoEntity(entity);
    page->setIsModify(own);
    if (own) page->setProfileDelegate(spy);
    nav->pushViewController(page, true);
    run(kPush);
    return page;
  }

  std::shared_ptr<myDetailCell> cell(int row) {
    // Section 0 holds all eight rows; the cast yields null if the row is not a detail cell, and
    // tapRow asserts on that.
    return std::dynamic_pointer_cast<myDetailCell>(page->tableViewCtl()->cellForRowAtIndexPath({0, row}));
  }
  void tapRow(int row) {
    ASSERT_TRUE(cell(row));
    window->tapView(cell(row));
    run(kPush);
  }
  std::shared_ptr<editMyPage> editorFor(int row) {
    tapRow(row);
    run(0.1);  // the control takes the keyboard after the appearance
    return std::dynamic_pointer_cast<editMyPage>(nav->topViewController());
  }
  void saveEditor(const std::shared_ptr<editMyPage>& editor) {
    // The editor's save tick is the custom view of its right bar button.
    window->tapView(editor->navigationItem().rightBarButtonItem()->customView());
  }
  void tapToolbar(int tag) {
    // Done and Cancel are found by kDoneTag and kCancelTag; a missing item fails the assertion
    // rather than tapping nothing.
    auto item = page->toolbar()->itemWithTag(tag);
    ASSERT_TRUE(item);
    window->tapView(item->displayView());
  }
  std::vector<std::string> bodies() {
    // Bodies come in the order the requests arrived, so index 0 is the first send since the last
    // clearRequests.
    std::vector<std::string> out;
    for (auto& r : requestsTo(kUpdatePath)) out.push_back(r.body);
    return out;
  }

  std::mutex mutex;
  std::string updateReply = R"({"status":0,"desc":""})";
  std::shared_ptr<KLNavigationController> nav;
  std::shared_ptr<PersonInfoEntity> entity;
  std::shared_ptr<MyDetail> page;
  // The page keeps only a weak_ptr to its delegate, so the fixture owns the spy and keeps it alive
  // for the whole test.
  std::shared_ptr<ProfileSpy> spy = std::make_shared<ProfileSpy>();
};

// The middle of every update body: sex, the date part of birth, and the escaped loc1 and loc2
// exactly as open() sets them. A nickname body puts it between nick_name and signature.
constexpr char kRest[] = "&sex=1&birth=1990-05-01&loc1=%E5%8C%97%E4%BA%AC&loc2=%E6%B5%B7%E6%B7%80";

TEST_F(MyDetailTest, ANicknameChangeSendsEveryRowEscapedTokenIncludedAndRedrawsTheProfile) {
  open(true);
  // Row order is avatar, nickname, sex, birthday, area (loc1 and loc2 joined), signature, QQ,
  // weibo; the avatar row has no text.
  EXPECT_EQ(page->arrayContent(), (std::vector<std::string>{"", "阿明", "男", "1990-05-01", "北京海淀", "你好 世界", "", "ming@wb"}));
  auto editor = editorFor(1);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->editType(), EditTypeNickname);
  EXPECT_EQ(editor->currentText(), "阿明");
  // The field starts with the old nickname, so it is cleared before the new one is typed.
  editor->clearTextButtonAction();
  editor->editTextName()->insertText("小明");
  saveEditor(editor);
  // The lock is checked right after the tap, before the server has answered.
  EXPECT_FALSE(editor->isEditable()) << "locked while the post is under way";
  ASSERT_TRUE(waitForRequests(kUpdatePath, 1));
  // waitForRequests only sees the send; settle lets the reply be handled on the main thread, and
  // the extra run lets the editor's pop finish.
  settle();
  run(kPush);
  // All eight fields go in one body, not just the changed one. The space is sent as %20, "@" as
  // %40, and the token's "&" and "+" are escaped too.
  EXPECT_EQ(bodies()[0], std::string("uid=7&nick_name=%E5%B0%8F%E6%98%8E") + kRest +
                             "&signature=%E4%BD%A0%E5%A5%BD%20%E4%B8%96%E7%95%8C&qq=0&weibo=ming%40wb&token=t%26k%2B1");
  EXPECT_EQ(nav->topViewController(), page) << "a success closes the editor";
  EXPECT_EQ(cell(1)->Content()->text(), "小明");
  EXPECT_EQ(entity->nick_name, "小明") << "the opener's record sees the change";
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->nick_name, "小明");
  EXPECT_EQ(spy->refreshes, 1);
}

// The cases share one page, so the redraw count adds up: the signature raises it to 1, and QQ and
// weibo leave it there.
TEST_F(MyDetailTest, EachFieldPostsItsOwnValueAndOnlyTheFourRedrawTheProfile) {
  open(true);
  struct Case {
    int row;
    std::string typed;
    std::string expectedPart;  // the field as sent
    std::string shown;         // the row after the success
    int refreshes;             // profile redraws after it
  };
  const Case cases[] = {
      {5, "", "&signature=&", "", 1},             // a cleared signature is sent
      {6, "12345", "&qq=12345&", "12345", 1},    // no redraw for QQ
      {6, "", "&qq=0&", "", 1},                  // a cleared QQ goes as "0", shows empty
      {7, "", "&weibo=&", "", 1},                // no redraw for weibo
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    server.clearRequests();
    auto editor = editorFor(c.row);
    ASSERT_TRUE(editor);
    // Only the signature editor has a text view, and it has its own clear action; the one-line
    // editors clear through the button.
    if (editor->editTextSig()) editor->ClickclearText();
    else editor->clearTextButtonAction();
    // An empty typed value leaves the field cleared, which is the case being sent.
    if (!c.typed.empty()) editor->editTextName()->insertText(c.typed);
    saveEditor(editor);
    ASSERT_TRUE(waitForRequests(kUpdatePath, 1));
    settle();
    run(kPush);
    // The leading and trailing "&" make the search match a whole field, not a prefix of another.
    EXPECT_NE(bodies()[0].find(c.expectedPart), std::string::npos) << bodies()[0];
    EXPECT_EQ(cell(c.row)->Content()->text(), c.shown);
    EXPECT_EQ(spy->refreshes, c.refreshes);
    EXPECT_EQ(nav->topViewController(), page);
  }
  EXPECT_EQ(entity->qq, "") << "the row's text; the wire carries \"0\"";

  // The birthday: the date picker, bounded by 1970-01-01 and today, in GMT days.
  server.clearRequests();
  tapRow(3);
  ASSERT_TRUE(page->isPanelShown());
  auto picker = page->datePicker();
  ASSERT_TRUE(picker);
  // The wheel starts on the stored day, read as midnight GMT.
  EXPECT_EQ(picker->date(), *pf::DateFormatter("yyyy-MM-dd", "en_US_POSIX", "GMT").parse("1990-05-01"));
  // Ten days before the epoch is held at 0, the picker's lower bound.
  picker->pickDate(-86400 * 10);
  EXPECT_EQ(picker->date(), 0) << "nothing before 1970-01-01";
  // Thirty days ahead is held at or before now.
  picker->pickDate(pf::now() + 86400 * 30);
  EXPECT_LE(picker->date(), pf::now()) << "nothing after the day it was made";
  // The day the user spins to is the day sent, whatever the device's zone.
  EXPECT_EQ(picker->timeZone(), "GMT");
  picker->pickDay(1988, 12, 31);
  // A birthday has no confirmation step: Done closes the panel and sends at once.
  tapToolbar(MyDetail::kDoneTag);
  EXPECT_FALSE(page->isPanelShown());
  ASSERT_TRUE(waitForRequests(kUpdatePath, 1));
  settle();
  // The birth is sent as a date alone, and the record then holds it without the time it started
  // with.
  EXPECT_NE(bodies()[0].find("&birth=1988-12-31&"), std::string::npos);
  EXPECT_EQ(cell(3)->Content()->text(), "1988-12-31");
  EXPECT_EQ(entity->birth, "1988-12-31");

  // The area: the two wheels, the first resetting the second.
  server.clearRequests();
  tapRow(4);
  auto area = page->pickerArea();
  ASSERT_TRUE(area);
  // Both wheels open on the stored province and city.
  EXPECT_EQ(area->titleForRow(area->selectedRowInComponent(0), 0), "北京");
  EXPECT_EQ(area->titleForRow(area->selectedRowInComponent(1), 1), "海淀");
  const auto& names = page->provinceNames();
  // If the name is missing, the index equals the list size and the next assertion stops the test.
  const int guangdong = static_cast<int>(std::find(names.begin(), names.end(), "广东") - names.begin());
  ASSERT_LT(guangdong, static_cast<int>(names.size()));
  // Turning the province wheel reloads the cities and puts the second wheel back on row 0.
  area->pickRow(guangdong, 0);
  EXPECT_EQ(area->selectedRowInComponent(1), 0);
  area->pickRow(1, 1);  // 深圳
  tapToolbar(MyDetail::kDoneTag);
  ASSERT_TRUE(waitForRequests(kUpdatePath, 1));
  settle();
  EXPECT_NE(bodies()[0].find("&loc1=%E5%B9%BF%E4%B8%9C&loc2=%E6%B7%B1%E5%9C%B3&"), std::string::npos) << bodies()[0];
  EXPECT_EQ(cell(4)->Content()->text(), "广东深圳");
  EXPECT_EQ(entity->loc1, "广东");
  EXPECT_EQ(entity->loc2, "深圳");
  // The count is still the 1 from the signature case.
  EXPECT_EQ(spy->refreshes, 1) << "birthday and area redraw nothing";
  // The area panel is opened for the picture only, then cancelled, so nothing is sent.
  kltest::keepSnapshot("my_detail_area_picker.png", [&] {
    tapRow(4);
    auto png = window->snapshot()->encodePNG();
    tapToolbar(MyDetail::kCancelTag);
    return png;
  }());
}

TEST_F(MyDetailTest, UnchangedValuesAndCancelSendNothing) {
  open(true);
  auto editor = editorFor(1);
  ASSERT_TRUE(editor);
  // Saving the text unchanged sends nothing.
  saveEditor(editor);  // the same nickname
  run(kPush);
  EXPECT_EQ(nav->topViewController(), page) << "the editor closes at once";
  tapRow(2);
  // Done with the sex unchanged sends nothing.
  tapToolbar(MyDetail::kDoneTag);  // the sex already set
  tapRow(2);
  // Row 1 of the sex wheel is "0", a real change, which Cancel then throws away.
  page->pickerSex()->pickRow(1, 0);
  tapToolbar(MyDetail::kCancelTag);
  settle();
  // None of the three paths reached the server, and the record keeps its sex.
  EXPECT_TRUE(requestsTo(kUpdatePath).empty());
  EXPECT_EQ(entity->sex, "1");
}

TEST_F(MyDetailTest, ASexChangeAsksWhenPromptedAndALockedReplyLocksTheRow) {
  // sex_editable arrives as the number 0, which locks the row once the change succeeds.
  setUpdateReply(R"({"status":0,"sex_editable":0})");
  open(true);
  // The record is changed behind the page, so reloadData makes the rows pick up the prompt before
  // the tap.
  entity->sex_prompt = "性别只能修改一次";
  page->tableViewCtl()->reloadData();
  kltest::keepSnapshot("my_detail_sex_picker.png", [&] {
    tapRow(2);
    return window->snapshot()->encodePNG();
  }());
  page->pickerSex()->pickRow(1, 0);
  // With a prompt set, Done asks first through an action sheet instead of sending.
  tapToolbar(MyDetail::kDoneTag);
  ASSERT_EQ(pf::ActionSheet::visibleSheets().size(), 1u);
  auto sheet = pf::ActionSheet::visibleSheets()[0];
  EXPECT_EQ(sheet->title(), "您是否确定修改？");
  sheet->tapButtonAtIndex(sheet->cancelButtonIndex());
  settle();
  EXPECT_TRUE(requestsTo(kUpdatePath).empty()) << "取消 sends nothing";

  tapRow(2);
  page->pickerSex()->pickRow(1, 0);
  tapToolbar(MyDetail::kDoneTag);
  ASSERT_EQ(pf::ActionSheet::visibleSheets().size(), 1u);
  // Button 0 confirms, and only then is the change sent.
  pf::ActionSheet::visibleSheets()[0]->tapButtonAtIndex(0);
  ASSERT_TRUE(waitForRequests(kUpdatePath, 1));
  settle();
  EXPECT_NE(bodies()[0].find("&sex=0&"), std::string::npos);
  EXPECT_EQ(cell(2)->Content()->text(), "女");
  EXPECT_EQ(entity->sex, "0");
  // After a success the prompt is gone and the row is locked.
  EXPECT_TRUE(entity->sex_prompt.empty());
  EXPECT_TRUE(page->isSexLocked());
  EXPECT_FALSE(cell(2)->indicator()) << "no edit mark on a locked row";
  EXPECT_EQ(spy->refreshes, 1);
  tapRow(2);
  EXPECT_FALSE(page->isPanelShown()) << "a locked row takes no taps";
}

// The server's profile says whether the sex is locked; only a 1 leaves it editable, and a
// profile that does not say locks it.
TEST_F(MyDetailTest, TheSexStaysEditableOnlyWhenTheProfileSaysSo) {
  // Four profiles: one without the field, a non-numeric string, the string "1" and the number 0.
  // Only the string "1" leaves the row open.
  for (const auto& [json, locked] : {std::pair{R"({"uid":"7","sex":"1"})", true},
                                     std::pair{R"({"uid":"7","sex":"1","sex_editable":"x"})", true},
                                     std::pair{R"({"uid":"7","sex":"1","sex_editable":"1"})", false},
                                     std::pair{R"({"uid":"7","sex":"1","sex_editable":0})", true}}) {
    SCOPED_TRACE(json);
    page = MyDetail::init();
    page->setPersonInfoEntity(PersonInfoEntity::createWithDictionary(pf::json::parse(json).value()));
    nav->pushViewController(page, true);
    run(kPush);
    EXPECT_EQ(page->isSexLocked(), locked);
    // A locked row has no indicator, and an open row has one.
    EXPECT_EQ(cell(2)->indicator() == nullptr, locked);
    tapRow(2);
    EXPECT_EQ(page->isPanelShown(), !locked);
    // An open panel is cancelled before the pop so the next page starts clean.
    if (page->isPanelShown()) tapToolbar(MyDetail::kCancelTag);
    nav->popViewControllerAnimated(false);
    run(kPush);
  }
}

TEST_F(MyDetailTest, RefusalsUnlockTheEditorAndTheSignedInElsewhereAlertOffersTheSignIn) {
  open(true);
  struct Case {
    std::string reply;
    bool alert;        // the signed-in-elsewhere alert
    std::string hud;   // else the message shown
  };
  // A status of -5 brings the signed-in-elsewhere alert, another status shows its desc in the HUD,
  // and a body that is not JSON is checked only for the unlock and the unchanged record.
  const Case cases[] = {
      {R"({"status":-5,"desc":"x"})", true, ""},
      {R"({"status":3,"desc":"昵称已被占用"})", false, "昵称已被占用"},
      {"not json", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Alerts from an earlier case are cleared so the count below sees only this reply's alert.
    pf::AlertView::dismissAll();
    setUpdateReply(c.reply);
    server.clearRequests();
    auto editor = editorFor(1);
    ASSERT_TRUE(editor);
    editor->clearTextButtonAction();
    editor->editTextName()->insertText("新名字");
    saveEditor(editor);
    ASSERT_TRUE(waitForRequests(kUpdatePath, 1));
    settle();
    // A refusal leaves the editor open and editable, and the record keeps the old name.
    EXPECT_TRUE(editor->isEditable()) << "unlocked for another try";
    EXPECT_EQ(nav->topViewController(), editor);
    EXPECT_EQ(entity->nick_name, "阿明");
    auto alerts = pf::AlertView::visibleAlerts();
    if (c.alert) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]->message(), MyDetail::kSignedInElsewhereText);
      const int before = LoginManage::instance()->loginRequests();
      // Button 1 of the alert starts the sign-in, which shows as one more login request.
      alerts[0]->tapButtonAtIndex(1);
      EXPECT_EQ(LoginManage::instance()->loginRequests(), before + 1);
    } else if (!c.hud.empty()) {
      EXPECT_EQ(hudText(), c.hud);
    }
    nav->popViewControllerAnimated(true);
    // The wait lets the HUD fade, so the next case's hudText does not read this one's message.
    run(3);  // the message goes
  }
  EXPECT_EQ(spy->refreshes, 0);
}

TEST_F(MyDetailTest, ReadOnlyPageShowsTheRowsAndSendsNothing) {
  // The stored avatar belongs to the signed-in user; another user's page must not show it.
  ASSERT_TRUE(pf::files::writeAtomic(MyDetail::selfHeadPath(), pf::Image::create(8, 8, 1.0, pf::Color::red())->encodePNG()).ok());
  open(false);
  // In read-only mode the avatar row is a DetailCellForbin without an indicator.
  EXPECT_EQ(cell(0)->kind(), DetailCellForbin);
  EXPECT_FALSE(cell(0)->indicator());
  ASSERT_TRUE(cell(0)->Avatar()->image());
  EXPECT_NE(cell(0)->Avatar()->image()->pixel(4, 4), pf::Color::red()) << "not the own stored face";
  // Each row is tapped in turn, and none pushes an editor or presents the camera.
  for (int row = 0; row < 8; ++row) {
    SCOPED_TRACE(row);
    if (row) {
      EXPECT_EQ(cell(row)->kind(), DetailCellNoExpand);
    }
    tapRow(row);
    EXPECT_EQ(nav->topViewController(), page);
    EXPECT_FALSE(nav->presentedViewController());
  }
  // Both sending paths are called directly; read-only mode must stop them, not just the taps.
  page->uploadImage(pf::Image::create(20, 20, 1.0, pf::Color::blue()));
  page->PostDataInfo_ValueData("nick_name", "x");
  settle();
  EXPECT_TRUE(requestsTo(kUpdatePath).empty());
  EXPECT_TRUE(requestsTo(kHeadPath).empty());
  EXPECT_FALSE(page->isPanelShown());
}

TEST_F(MyDetailTest, ANewAvatarGoesThroughTheSquareCropAndIsUploaded) {
  open(true);
  const std::string still = homePath() + "/still.jpg";
  // A 60 x 80 portrait still, so the square crop has to cut it.
  ASSERT_TRUE(pf::files::writeAtomic(still, pf::Image::create(60, 80, 1.0, pf::Color(0xFF3366CCu))->encodeJPEG(0.9)).ok());
  // The camera takes this file instead of a live capture.
  CameraViewController::setStillPath(still);
  tapRow(0);
  auto wrap = std::dynamic_pointer_cast<pf::NavigationController>(nav->presentedViewController());
  ASSERT_TRUE(wrap);
  auto camera = std::dynamic_pointer_cast<CameraViewController>(wrap->topViewController());
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->cameraType(), CameraTypeAvatar);
  // The wait gives the camera time to start before the shot.
  run(1);
  ASSERT_TRUE(camtest::shoot(*window, camera));
  window->tapView(camera->useButton());
  run(kPush);
  auto crop = std::dynamic_pointer_cast<ImageCropper>(wrap->topViewController());
  ASSERT_TRUE(crop);
  // Confirming the crop hands the square picture to uploadImage.
  window->tapView(crop->rightButton());
  ASSERT_TRUE(waitForRequests(kHeadPath, 1));
  settle();
  run(1);
  EXPECT_FALSE(nav->presentedViewController()) << "the camera closes";
  // The uid goes in the upload's query, not its body.
  EXPECT_EQ(requestsTo(kHeadPath)[0].queryValue("uid"), "7");
  auto stored = pf::Image::load(MyDetail::selfHeadPath());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pixelWidth(), stored->pixelHeight()) << "the square crop of a 60 x 80 photo";
  EXPECT_GT(stored->pixelWidth(), 0);
  const pf::Color middle = stored->pixel(stored->pixelWidth() / 2, stored->pixelHeight() / 2);
  // JPEG and scaling move the colour slightly, hence the margin of 24.
  EXPECT_NEAR(middle.red8(), 0x33, 24) << "the photo covers the box";
  EXPECT_NEAR(middle.blue8(), 0xCC, 24);
  // The server's image_contsign becomes the head in both the opener's record and the cached
  // profile.
  EXPECT_EQ(entity->head, "55,66");
  EXPECT_EQ(LoginManage::instance()->getPersonInfo()->head, "55,66");
  ASSERT_TRUE(page->smallData());
  EXPECT_EQ(spy->refreshes, 1);
  // The still path is reset so later tests get no staged photo.
  CameraViewController::setStillPath("");

  // Signed out, a picture starts the sign-in instead.
  LoginManage::instance()->clearSession();
  const int before = LoginManage::instance()->loginRequests();
  page->uploadImage(pf::Image::create(20, 20, 1.0, pf::Color::blue()));
  EXPECT_EQ(LoginManage::instance()->loginRequests(), before + 1);
}

// The picked avatar is the own page's placeholder only once the server took it, and only for its
// own account: a refused upload drops it, and so does signing out, so the next account's own page
// never shows the previous face.
TEST_F(MyDetailTest, APickedAvatarStaysOnlyWhenTakenAndOnlyWithItsAccount) {
  // Opens the own page, reads the middle pixel of its avatar, then pops the page so each call
  // starts fresh.
  auto placeholderIsRed = [this] {
    open(true);
    auto avatar = cell(0) ? cell(0)->Avatar()->image() : nullptr;
    // The picture went through JPEG: red within a margin.
    const pf::Color middle = avatar ? avatar->pixel(avatar->pixelWidth() / 2, avatar->pixelHeight() / 2) : pf::Color();
    const bool red = avatar && middle.red8() > 200 && middle.green8() < 60 && middle.blue8() < 60;
    nav->popViewControllerAnimated(false);
    run(kPush);
    return red;
  };
  const auto face = pf::Image::create(20, 20, 1.0, pf::Color::red());
  struct Refusal {
    const char* name;
    kltest::Reply reply;
    kltest::Fault fault;
  } refusals[] = {
      {"refused", reply(200, R"({"status":1,"desc":"头像不合格"})"), {}},
      {"signed in elsewhere", reply(200, R"({"status":-5,"desc":""})"), {}},
      {"lost", reply(200, "{}"), kltest::Fault{.drop = true}},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    server.route("POST", kHeadPath, r.reply);
    // An empty fault lets the route answer, and the drop fault cuts the connection.
    server.fault("POST", kHeadPath, r.fault);
    open(true)->uploadImage(face);
    ASSERT_TRUE(kltest::runUntil([&] { return !requestsTo(kHeadPath).empty(); }));
    settle();
    // The -5 case leaves an alert, which is closed before the pop.
    pf::AlertView::dismissAll();
    nav->popViewControllerAnimated(false);
    run(kPush);
    server.clearRequests();
    EXPECT_FALSE(pf::files::exists(MyDetail::selfHeadPath()));
    EXPECT_FALSE(placeholderIsRed());
  }
  // The fault is cleared and the success route put back for the taken case.
  server.fault("POST", kHeadPath, {});
  server.route("POST", kHeadPath, reply(200, R"({"status":0,"image_contsign":"55,66"})"));
  open(true)->uploadImage(face);
  ASSERT_TRUE(waitForRequests(kHeadPath, 1));
  settle();
  nav->popViewControllerAnimated(false);
  run(kPush);
  EXPECT_TRUE(placeholderIsRed()) << "taken: the own page shows it until the server's picture loads";

  // A sign-out and a different uid: the red face belonged to uid 7, so uid 8's page must not show
  // it.
  LoginManage::instance()->logoutAction();
  LoginManage::instance()->setSession("8", "next", "tok-8", "tolvan");
  EXPECT_FALSE(placeholderIsRed()) << "the next account's own page";
}

TEST(MyDetailCompression, QualityStepsFromNineTenthsToBelowZero) {
  std::vector<double> tried;
  // The encoder always returns 600,000 bytes, so each step stays at or above 501,000 and lowers
  // the quality by 0.2.
  auto big = [&](double q) {
    tried.push_back(q);
    return std::string(600000, 'x');
  };
  EXPECT_EQ(MyDetail::compressedDataWith(big).size(), 600000u) << "the last data is used whatever its size";
  ASSERT_EQ(tried.size(), 6u);
  // After 0.1 comes -0.1, which is not above 0, so the loop stops after six tries and keeps the
  // last data.
  const double expected[] = {0.9, 0.7, 0.5, 0.3, 0.1, -0.1};
  for (std::size_t i = 0; i < tried.size(); ++i) EXPECT_NEAR(tried[i], expected[i], 1e-9);
  tried.clear();
  auto shrinking = [&](double q) {
    tried.push_back(q);
    // 0.9 and 0.7 give 501,000 bytes, which is not below the limit, and 0.5 gives 500,999, which
    // stops the loop after three tries.
    return std::string(q > 0.6 ? 501000 : 500999, 'x');  // 501 thousands is too much, 500 is not
  };
  EXPECT_EQ(MyDetail::compressedDataWith(shrinking).size(), 500999u);
  EXPECT_EQ(tried.size(), 3u);
}

class EditorTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    makeWindow();
    nav = KLNavigationController::initWithRootViewController(pf::ViewController::create());
    window->setRootViewController(nav);
    run(kPush);
  }
  // Stands in for the detail page and records only the save hand-over; the four per-field
  // callbacks do nothing.
  struct Sink : editMyPageDelegate {
    std::vector<std::pair<std::string, int>> posted;
    void GetEditedName(const std::string&) override {}
    void GetEditedSig(const std::string&) override {}
    void GetEditedQQ(const std::string&) override {}
    void GetEditedWeibo(const std::string&) override {}
    void PostEditedInfo_Type(const std::string& text, int type) override { posted.emplace_back(text, type); }
  };
  // Sets delegate, type and starting text before the push, then waits for the field to take the
  // keyboard.
  std::shared_ptr<editMyPage> open(int type, const std::string& text) {
    auto editor = editMyPage::init();
    editor->setAdelegate(sink);
    editor->setEditType(type);
    editor->setEditName(text);
    nav->pushViewController(editor, true);
    run(kPush);
    run(0.1);
    return editor;
  }
  void tick(const std::shared_ptr<editMyPage>& editor) {
    window->tapView(editor->navigationItem().rightBarButtonItem()->customView());
  }
  std::shared_ptr<KLNavigationController> nav;
  std::shared_ptr<Sink> sink = std::make_shared<Sink>();
};

// Limits are counted in UTF-16 units: 10 for a nickname and 20 for a signature. The counter shows
// what is left, and it turns red below zero.
TEST_F(EditorTest, CountsInUtf16UnitsAndRefusesTooLongOrBlankNicknames) {
  struct Case {
    int type;
    std::string text;
    std::string count;
    bool red;
    bool accepted;
  };
  const std::string ten = "一二三四五六七八九十";
  const std::string twenty = ten + ten;
  const Case cases[] = {
      {EditTypeNickname, ten, "0", false, true},
      {EditTypeNickname, ten + "a", "-1", true, false},
      {EditTypeNickname, "一二三四五六七八九\xF0\x9F\x98\x80", "-1", true, false},  // an emoji counts twice
      {EditTypeSignature, twenty, "0", false, true},
      {EditTypeSignature, twenty + "b", "-1", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sink->posted.clear();
    auto editor = open(c.type, "");
    if (c.type == EditTypeSignature) {
      editor->editTextSig()->insertText(c.text);
      EXPECT_EQ(editor->editSig_Cont()->text(), c.count);
      EXPECT_EQ(editor->editSig_Cont()->textColor() == pf::Color(0xFFED716Bu), c.red);
    } else {
      editor->editTextName()->insertText(c.text);
      EXPECT_EQ(editor->clearTextButton()->titleForState(pf::ControlState::Normal).value_or(""), c.count);
      EXPECT_EQ(editor->clearTextButton()->titleColorForState(pf::ControlState::Normal) == pf::Color(0xFFED716Bu), c.red);
    }
    tick(editor);
    // An accepted text goes to the delegate once; a refused one goes nowhere and shows the
    // over-limit message.
    EXPECT_EQ(sink->posted.size(), c.accepted ? 1u : 0u);
    if (!c.accepted) {
      EXPECT_EQ(hudText(), "您已经超出1字");
    }
    // An accepted save locks the editor, and a refused one leaves it open.
    EXPECT_EQ(editor->isEditable(), !c.accepted);
    if (c.accepted) {
      tick(editor);
      EXPECT_EQ(sink->posted.size(), 1u) << "a locked editor sends nothing more";
    }
    // getResInfo(false) closes the editor, and the wait lets the HUD and the pop finish before the
    // next case.
    editor->getResInfo(false);
    run(3);  // the message goes
    EXPECT_NE(nav->topViewController(), editor);
  }

  // A blank nickname is refused, whatever its blanks; a blank signature is handed over, and a
  // typed line break saves.
  for (const char* blank : {"   ", "\u3000\u3000", "\u00a0\u2028"}) {
    // Earlier HUDs are hidden so hudText reads this refusal's message.
    pf::Hud::hideAllInView(window, false);
    auto nick = open(EditTypeNickname, blank);
    tick(nick);
    EXPECT_TRUE(sink->posted.empty()) << blank;
    EXPECT_EQ(hudText(), "昵称不能为空") << blank;
    nick->getResInfo(false);
    run(kPush);
  }
  auto sig = open(EditTypeSignature, "  ");
  // Typing a newline in the signature saves, and the newline is not part of the text sent.
  sig->editTextSig()->insertText("\n");
  ASSERT_EQ(sink->posted.size(), 1u);
  EXPECT_EQ(sink->posted[0], (std::pair<std::string, int>{"  ", EditTypeSignature}));
  // The save locked the editor; enableEdit opens it again so the picture shows the editable state.
  sig->enableEdit();
  kltest::keepSnapshot("my_detail_editor_signature.png", window->snapshot()->encodePNG());
  sig->getResInfo(false);
  run(kPush);
  auto name = open(EditTypeNickname, "阿明");
  run(3);  // the earlier message goes
  kltest::keepSnapshot("my_detail_editor_nickname.png", window->snapshot()->encodePNG());
  // "阿明" is two units, leaving 8 of 10.
  EXPECT_EQ(name->clearTextButton()->titleForState(pf::ControlState::Normal).value_or(""), "8");
  EXPECT_EQ(name->editTextName()->displayFont().size, 15);
  // A weibo name longer than the field shrinks to fit rather than running under the clear button.
  name->getResInfo(false);
  run(kPush);
  std::string longName;
  // Thirty units fit the weibo limit, but the text is too wide for 15 points.
  for (int i = 0; i < 15; ++i) longName += "微博";  // 30 units: within the limit, wider than the field
  auto weibo = open(EditTypeWeibo, longName);
  EXPECT_LT(weibo->editTextName()->displayFont().size, 15);
  kltest::keepSnapshot("my_detail_editor_weibo.png", window->snapshot()->encodePNG());
}

}  // namespace
