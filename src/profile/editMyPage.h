// editMyPage: the one-field editor of the own details (nickname, signature, QQ number, Sina Weibo
// name). It counts the text against the field's limit while the user types and hands a valid
// text to its delegate, then stays locked until the delegate reports: getResInfo closes it,
// enableEdit unlocks it for another try.
//
// Main thread only. Set-up order: init, setAdelegate, setEditType, setEditName, then push.
#pragma once

#include <memory>
#include <string>

#include "app/KLNavigationController.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

// What the editor's owner offers. The editor calls only PostEditedInfo_Type; the four others are
// the owner's own steps once an update succeeded.
class editMyPageDelegate {
 public:
  virtual ~editMyPageDelegate() = default;
  virtual void GetEditedName(const std::string& text) = 0;
  virtual void GetEditedSig(const std::string& text) = 0;
  virtual void GetEditedQQ(const std::string& text) = 0;
  virtual void GetEditedWeibo(const std::string& text) = 0;
  virtual void PostEditedInfo_Type(const std::string& text, int editType) = 0;
};

enum EditType : int {
  EditTypeNickname = 1,
  EditTypeSignature = 2,
  EditTypeQQ = 3,
  EditTypeWeibo = 4,
};

class editMyPage : public pf::ViewController,
                   public pf::TextFieldDelegate,
                   public pf::TextViewDelegate,
                   public KLNavigationControllerDelegate {
 public:
  static std::shared_ptr<editMyPage> init();

  std::shared_ptr<editMyPageDelegate> Adelegate() const { return delegate_.lock(); }
  void setAdelegate(std::weak_ptr<editMyPageDelegate> d) { delegate_ = std::move(d); }
  int editType() const { return editType_; }
  void setEditType(int type) { editType_ = type; }
  const std::string& EditName() const { return editName_; }
  // Also puts the text into the control once it exists.
  void setEditName(std::string text);

  // The field's limit in UTF-16 units (10, 20, 30, 30); 0 for an unknown type.
  static int limitForType(int editType);
  static std::string titleForType(int editType);
  static bool IsLimitLength_size(const std::string& text, int limit);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // Called by the delegate: the change is done (closes the editor), or it failed (unlocks it).
  void getResInfo(bool result);
  void enableEdit();

  // The user's actions.
  void rightButtonItemClick(const std::shared_ptr<pf::Button>& button) override;
  void clearTextButtonAction();
  void ClickclearText();
  void SaveName();

  // The text as it stands in the control.
  std::string currentText() const;
  // Whether the control takes input (unlocked).
  bool isEditable() const;

  const std::shared_ptr<pf::TextField>& editTextName() const { return editTextName_; }
  const std::shared_ptr<pf::TextView>& editTextSig() const { return editTextSig_; }
  const std::shared_ptr<pf::Label>& editSig_Cont() const { return editSigCont_; }
  const std::shared_ptr<pf::Button>& clearTextButton() const { return clearTextButton_; }

  // Text field and text view delegates.
  bool textField_shouldChangeCharactersInRange_replacementString(pf::TextField& tf, pf::TextRange range,
                                                                const std::string& replacement) override;
  bool textFieldShouldReturn(pf::TextField& tf) override;
  void textViewDidBeginEditing(pf::TextView& tv) override;
  void textViewDidChange(pf::TextView& tv) override;
  bool textView_shouldChangeTextInRange_replacementText(pf::TextView& tv, pf::TextRange range,
                                                        const std::string& replacement) override;

 protected:
  editMyPage() = default;

 private:
  void refreshClearTextButton(int length);
  void refreshSignatureCount();
  void closeKeyboard();

  std::weak_ptr<editMyPageDelegate> delegate_;
  int editType_ = 0;
  std::string editName_;
  std::shared_ptr<pf::TextField> editTextName_;
  std::shared_ptr<pf::TextView> editTextSig_;
  std::shared_ptr<pf::Label> editSigCont_;
  std::shared_ptr<pf::Button> clearTextButton_;
};
