// NaviParentViewController: the base of pushed screens that build their own bar content: a
// white title label and a right and a left button on the red bar. Screens call
// setNaviBarWithRigthtBtnTitle_LeftBtnTitle first in their viewDidLoad; setTitle shows only after
// that. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

class NaviParentViewController : public pf::ViewController {
 public:
  static std::shared_ptr<NaviParentViewController> initWithNibName_bundle();

  static constexpr char kBackTitle[] = "返回";

  void viewDidLoad() override;
  bool shouldAutorotate() const override { return false; }

  // Either title may be absent (no button on that side). The left title only chooses the
  // pictures ("返回": the back arrow; anything else: the menu button) and is not shown.
  void setNaviBarWithRigthtBtnTitle_LeftBtnTitle(const std::optional<std::string>& right,
                                                 const std::optional<std::string>& left);
  // The title label's text, sized to fit; the controller's own title is left alone.
  void setTitle(std::string title) override;

  virtual void rightBarButtonAction() {}
  virtual void leftBarButtonAction() {}

  const std::shared_ptr<pf::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<pf::Button>& rightButton() const { return rightButton_; }
  const std::shared_ptr<pf::Button>& leftButton() const { return leftButton_; }

 protected:
  NaviParentViewController() = default;

 private:
  std::shared_ptr<pf::Label> titleLabel_;
  std::shared_ptr<pf::Button> rightButton_, leftButton_;
};
