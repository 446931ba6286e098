// FlowersController: the sheet on which the signed-in user gives another user some of today's
// free roses: it asks how many are left, lets the user pick 1 to that many with minus and plus,
// and gives them. After a gift it tells its opener to refresh, announces the count app-wide
// ("GiftCountChange") and closes.
//
// The opener sets the delegate, the receiver's nickname and uid, then adds the view over its
// navigation view; loading the view builds the sheet and asks for the remaining roses. Main
// thread only. The give button stays disabled from a tap until its answer, so a quick second tap
// gives nothing more.
#pragma once

#include <memory>
#include <string>

#include "net/RequestCallback.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"

namespace pf {
class Button;
class ImageView;
class Label;
}

class FlowersControllerDelegate {
 public:
  virtual ~FlowersControllerDelegate() = default;
  virtual void refreshProfile() = 0;
};

class FlowersController : public pf::ViewController, public RequestCallback, public pf::TextViewDelegate {
 public:
  static constexpr char kGetRose[] = "kGetRose";
  static constexpr char kGiveRose[] = "kGiveRose";
  static constexpr char kGiftCountChange[] = "GiftCountChange";
  static constexpr char kGiftCountKey[] = "GiftCount";
  static constexpr char kNoneLeftMessage[] = "今天的礼物已经送完";
  static constexpr char kChooseCountMessage[] = "请选择礼物的数量";
  static constexpr char kGivenMessage[] = "礼物已送出";

  static std::shared_ptr<FlowersController> init();
  ~FlowersController() override;

  void setDelegate(std::weak_ptr<FlowersControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<FlowersControllerDelegate> delegate() const { return delegate_.lock(); }
  const std::string& titleName() const { return titleName_; }
  void setTitleName(std::string name) { titleName_ = std::move(name); }
  const std::string& userID() const { return userID_; }
  void setUserID(std::string uid) { userID_ = std::move(uid); }
  int numberOfFlowers() const { return numberOfFlowers_; }

  // kGetRose asks for the remaining roses; any other code gives the shown count.
  void isRequestDataWithCode(const std::string& code);
  void doJia();
  void doJian();
  void doGive();
  void doBack();

  void requestSucces(RequestInfo info) override;
  void requestWrong(RequestInfo info) override;
  bool textViewShouldBeginEditing(pf::TextView& tv) override;
  void viewDidLoad() override;

  // ---- For tests and the tour.
  const std::shared_ptr<pf::Label>& lbNumber() const { return lbNumber_; }
  const std::shared_ptr<pf::Label>& lbDisplay() const { return lbDisplay_; }
  const std::shared_ptr<pf::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<pf::TextView>& textView() const { return textView_; }
  const std::shared_ptr<pf::Button>& btnJian() const { return btnJian_; }
  const std::shared_ptr<pf::Button>& btnJia() const { return btnJia_; }
  const std::shared_ptr<pf::Button>& btnSong() const { return btnSong_; }
  const std::shared_ptr<pf::Button>& btnBack() const { return btnBack_; }
  const std::shared_ptr<pf::ImageView>& backView() const { return backView_; }

 protected:
  FlowersController() = default;

 private:
  std::shared_ptr<RequestCallback> selfCallback();
  int shownCount() const;
  void remainReplied(const RequestInfo& info);
  void giveReplied(const RequestInfo& info);

  std::string titleName_, userID_;
  std::weak_ptr<FlowersControllerDelegate> delegate_;
  int numberOfFlowers_ = 0;
  bool giving_ = false;
  std::shared_ptr<pf::Label> titleLabel_, lbNumber_, lbDisplay_;
  std::shared_ptr<pf::TextView> textView_;
  std::shared_ptr<pf::Button> btnJian_, btnJia_, btnSong_, btnBack_;
  std::shared_ptr<pf::ImageView> backView_;
};
