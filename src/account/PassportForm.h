// PassportForm: what the passport login and registration screens share: their own passport
// adapter, the form table whose rows pair a label with a control, the message line above it, and
// the picture-code group that appears once the service asks for a code. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "passport/VPelkoComAdapter.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace pf {
class Button;
class ImageView;
class Label;
}  // namespace pf

// A form row: the label on the left, the control (field or group) to its right at x 80.
class LoginViewCell : public pf::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "loginCell";
  static std::shared_ptr<LoginViewCell> create();
  void layoutSubviews() override;

 protected:
  using pf::TableViewCell::TableViewCell;
};

struct PassportFormRow {
  std::string label;
  std::shared_ptr<pf::View> control;
};

// The bold centred title of the registration screens.
std::shared_ptr<pf::Label> passportTitle(const std::string& text);

// A passport adapter made from the shared settings, results to `delegate`.
std::shared_ptr<VPelkoComAdapter> makePassportAdapter(std::weak_ptr<VPelkoComDelegate> delegate);

class PassportForm : public pf::ViewController,
                     public pf::TextFieldDelegate,
                     public pf::TableViewDataSource,
                     public pf::TableViewDelegate,
                     public VPelkoComDelegate {
 public:
  static constexpr const char* kCodeRowLabel = "验证码:";

  ~PassportForm() override;

  // The message line: a non-empty message as "    %@" beside the warning icon; nil or empty
  // clears both.
  virtual void makeErrCode(const std::string& message);
  // Shows the picture-code row (appended while the form has at most `codeRowAfter` rows) and
  // asks for a new picture of vCodeStr; with no code string it only re-enables "换一换".
  void doneNextCode();
  void onVerifyCodeImgEvent(const VPelkoEvent& event) override;
  // The device identifier and environment from the settings again, before some requests.
  void refreshAdapter();

  int tableView_numberOfRowsInSection(pf::TableView& tv, int section) override;
  std::shared_ptr<pf::TableViewCell> tableView_cellForRowAtIndexPath(pf::TableView& tv, pf::IndexPath ip) override;

  const std::vector<PassportFormRow>& listData() const { return listData_; }
  const std::string& vCodeStr() const { return vCodeStr_; }
  const std::shared_ptr<VPelkoComAdapter>& pelkoAdapter() const { return pelkoAdapter_; }
  const std::shared_ptr<pf::Button>& displayView() const { return displayView_; }
  const std::shared_ptr<pf::TableView>& listView() const { return listView_; }
  const std::shared_ptr<pf::TextField>& txtCheckCode() const { return txtCheckCode_; }
  const std::shared_ptr<pf::Button>& btnRefresh() const { return btnRefresh_; }
  const std::shared_ptr<pf::ImageView>& checkCodeView() const { return checkCodeView_; }
  const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }
  // The message line's text, "" when clear.
  std::string message() const;

 protected:
  explicit PassportForm(std::size_t codeRowAfter) : codeRowAfter_(codeRowAfter) {}
  // Made once the object is owned: the adapter with this screen as its delegate.
  void makeAdapter();
  // The table, message line and picture-code group; call from viewDidLoad.
  void buildForm(double tableTop);
  std::shared_ptr<pf::TextField> makeField(const std::string& placeholder, pf::ReturnKeyType returnKey,
                                           pf::KeyboardType keyboard = pf::KeyboardType::Default);
  std::shared_ptr<pf::Button> makeBackButton();
  // A target-action on touch-up inside that calls `action` while the screen lives.
  template <class T>
  void onTap(const std::shared_ptr<pf::Button>& b, void (T::*action)());
  void setRow(std::size_t index, PassportFormRow row);
  void appendRow(PassportFormRow row);
  void reloadForm();
  void setWarningIcon(const char* icon) { icon_ = icon; }
  void clearCheckCode();

  std::string vCodeStr_;
  std::vector<PassportFormRow> listData_;
  std::shared_ptr<VPelkoComAdapter> pelkoAdapter_;
  std::shared_ptr<pf::Button> displayView_;
  std::shared_ptr<pf::TableView> listView_;
  std::shared_ptr<pf::TextField> txtCheckCode_;
  std::shared_ptr<pf::Button> btnRefresh_;
  std::shared_ptr<pf::ImageView> checkCodeView_;
  std::shared_ptr<pf::View> checkCodeBackView_;
  std::shared_ptr<pf::Button> backButton_;

 private:
  std::size_t codeRowAfter_;
  const char* icon_ = "zq_icon_passport_warning";
};

void passportOnTap(const std::shared_ptr<pf::Button>& b, std::weak_ptr<pf::Responder> owner, std::function<void()> fn);

template <class T>
void PassportForm::onTap(const std::shared_ptr<pf::Button>& b, void (T::*action)()) {
  std::weak_ptr<pf::Responder> weak = weak_from_this();
  passportOnTap(b, weak, [weak, action] {
    if (auto s = std::dynamic_pointer_cast<T>(weak.lock())) ((*s).*action)();
  });
}
