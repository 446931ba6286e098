// MyDetail: the "个人详情" page of one user's personal details in eight rows (avatar, nickname,
// sex, birthday, area, signature, QQ, Sina Weibo). For the own profile it edits them: the avatar
// row leads to the camera and an upload, four rows open the one-field editor, three open a picker
// panel; every confirmed change is posted at once with all eight fields, and only the server's
// success writes it into the page, the profile record the opener passed (shared, so the opener
// sees it) and the session's cached profile. For another user the page only shows the rows and
// never sends anything.
//
// Main thread only. Opening: init, setPersonInfoEntity, setIsModify (NO for another user),
// setProfileDelegate (own profile), then push.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/CameraAvatarReceiver.h"
#include "net/RequestCallback.h"
#include "platform/core/value.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "profile/editMyPage.h"

class PersonInfoEntity;
namespace pf {
class DatePicker;
class Toolbar;
class Image;
class Label;
}  // namespace pf

// The profile page, asked to redraw its header after an edit.
class ProfileViewControllerDelegate {
 public:
  virtual ~ProfileViewControllerDelegate() = default;
  virtual void refreshProfileView() = 0;
};

class MyDetail : public pf::ViewController,
                 public RequestCallback,
                 public CameraAvatarReceiver,
                 public editMyPageDelegate,
                 public pf::TableViewDataSource,
                 public pf::TableViewDelegate,
                 public pf::PickerViewDataSource,
                 public pf::PickerViewDelegate,
                 public pf::AlertViewDelegate,
                 public pf::ActionSheetDelegate {
 public:
  static std::shared_ptr<MyDetail> init();
  ~MyDetail() override;

  static constexpr char kUpdateCode[] = "UpdateUsrInfo";
  static constexpr char kUploadHeadCode[] = "uploadHead";
  // The avatar file in the image cache, kept between launches.
  static constexpr char kSelfHeadFile[] = "selfhead.png";
  static constexpr int kDoneTag = 886;
  static constexpr int kCancelTag = 887;
  static constexpr int kSexPromptTag = 3120;
  static constexpr char kSignedInElsewhereText[] = "个人资料修改失败！该帐号已在别处登录，如需继续修改，请重新登录";

  enum PickerType : int { PickerNone = 0, PickerBirthday = 1, PickerArea = 2, PickerSex = 3 };

  // ---- Set by the opener.
  const std::shared_ptr<PersonInfoEntity>& personInfoEntity() const { return personInfoEntity_; }
  void setPersonInfoEntity(std::shared_ptr<PersonInfoEntity> e) { personInfoEntity_ = std::move(e); }
  bool isModify() const { return isModify_; }
  void setIsModify(bool on) { isModify_ = on; }
  std::shared_ptr<ProfileViewControllerDelegate> profileDelegate() const { return profileDelegate_.lock(); }
  void setProfileDelegate(std::weak_ptr<ProfileViewControllerDelegate> d) { profileDelegate_ = std::move(d); }
  const std::shared_ptr<const pf::Image>& smallData() const { return smallData_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- Called by other screens.
  // The camera's cropped square avatar: compressed, stored as "selfhead.png", uploaded.
  void uploadImage(const std::shared_ptr<const pf::Image>& picture) override;
  void PostEditedInfo_Type(const std::string& text, int editType) override;
  void GetEditedName(const std::string& text) override;
  void GetEditedSig(const std::string& text) override;
  void GetEditedQQ(const std::string& text) override;
  void GetEditedWeibo(const std::string& text) override;
  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;

  // ---- The page's own steps.
  // Sends the update with every field; the key is "nick_name", "signature", "qq", "weibo",
  // "sex", "birth" or "loc1loc2".
  void PostDataInfo_ValueData(const std::string& key, const std::string& value);
  // The update body for a change of `key` to `value`.
  std::string updateBody(const std::string& key, const std::string& value) const;
  void presentCamera();
  void showDatePickerView();
  void ButtonClick(int tag);
  // JPEG at 0.9, lowered by 0.2 while the data reach 501,000 bytes and the quality is above 0.
  static std::string compressedDataFromImage(const std::shared_ptr<const pf::Image>& picture);
  // The same steps over any encoder (quality -> data), for the qualities tried.
  static std::string compressedDataWith(const std::function<std::string(double)>& encode);
  static std::string selfHeadPath();

  // ---- What the page shows (tests and the tour).
  const std::vector<std::string>& arrayContent() const { return arrayContent_; }
  const std::shared_ptr<pf::TableView>& tableViewCtl() const { return table_; }
  int pickerType() const { return pickerType_; }
  bool isSexLocked() const;
  bool isPanelShown() const;
  const std::shared_ptr<pf::View>& datePickerView() const { return panel_; }
  const std::shared_ptr<pf::View>& HazyLayerView() const { return hazy_; }
  const std::shared_ptr<pf::PickerView>& pickerSex() const { return pickerSex_; }
  const std::shared_ptr<pf::PickerView>& pickerArea() const { return pickerArea_; }
  const std::shared_ptr<pf::DatePicker>& datePicker() const { return datePicker_; }
  const std::shared_ptr<pf::Toolbar>& toolbar() const { return toolbar_; }
  std::shared_ptr<editMyPage> openEditor() const;
  const std::vector<std::string>& provinceNames() const { return provinceNames_; }

  // ---- Table, pickers, alert and sheet.
  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;
  int numberOfComponentsInPickerView(pf::PickerView& pv) override;
  int pickerView_numberOfRowsInComponent(pf::PickerView& pv, int component) override;
  std::optional<std::string> pickerView_titleForRow_forComponent(pf::PickerView& pv, int row, int component) override;
  std::optional<double> pickerView_widthForComponent(pf::PickerView& pv, int component) override;
  std::optional<double> pickerView_rowHeightForComponent(pf::PickerView& pv, int component) override;
  void pickerView_didSelectRow_inComponent(pf::PickerView& pv, int row, int component) override;
  void alertView_clickedButtonAtIndex(pf::AlertView& alert, int index) override;
  void actionSheet_clickedButtonAtIndex(pf::ActionSheet& sheet, int index) override;

 protected:
  MyDetail() = default;

 private:
  std::shared_ptr<MyDetail> selfPage();
  void loadProvinces();
  void fillRows();
  void citiesForProvince(const std::string& name);
  void showPanel();
  void hidePanel();
  void redrawRow(int row);
  void refreshProfile();
  void updateReplied(const RequestInfo& info);
  void uploadReplied(const RequestInfo& info);
  // A picture the server did not take is nobody's avatar: it leaves the file.
  void dropRefusedAvatar(const RequestInfo& info);
  void unlockEditor(const std::string& key);
  void showSignedInElsewhere();
  void hideHud();

  std::shared_ptr<PersonInfoEntity> personInfoEntity_;
  bool isModify_ = true;
  std::weak_ptr<ProfileViewControllerDelegate> profileDelegate_;
  std::shared_ptr<const pf::Image> smallData_;

  std::shared_ptr<pf::TableView> table_;
  std::vector<std::string> arrayName_;
  std::vector<std::string> arrayContent_;
  pf::Value provinces_;
  std::vector<std::string> provinceNames_;
  std::vector<std::string> cities_;
  std::vector<std::string> sexArray_{"1", "0"};
  int pickerType_ = PickerNone;
  std::shared_ptr<pf::View> panel_, hazy_;
  std::shared_ptr<pf::Toolbar> toolbar_;
  std::shared_ptr<pf::PickerView> pickerSex_, pickerArea_;
  std::shared_ptr<pf::DatePicker> datePicker_;
  std::string selectAreaCity_, selectAreaPlace_;
  int selectCity_ = 0, selectArea_ = 0;
  double selectDate_ = 0;
  std::shared_ptr<editMyPage> editName_, editSig_, editQQ_, editWeibo_;
  std::shared_ptr<pf::Label> promptLabel_;
  std::shared_ptr<pf::AlertView> alert_;
};
