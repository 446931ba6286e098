// KLVisitorViewController: "看过的人们", the people who last viewed a picture, as a grid of avatar
// tiles, five a row. The detail page hands it the visitors it loaded; the grid asks for nothing
// and does not page. An avatar opens its user's profile. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

class KLVisitorView;
class VisitorEntity;

namespace pf {
class Button;
}

class KLVisitorViewController : public pf::ViewController {
 public:
  static constexpr const char* kTitle = "看过的人们";
  static constexpr const char* kPageName = "ViewImageVisitor";

  static std::shared_ptr<KLVisitorViewController> init();

  const std::string& mid() const { return mid_; }
  void setMid(std::string mid) { mid_ = std::move(mid); }
  const std::vector<std::shared_ptr<VisitorEntity>>& arrayImageVisitor() const { return visitors_; }
  void setArrayImageVisitor(std::vector<std::shared_ptr<VisitorEntity>> visitors) { visitors_ = std::move(visitors); }
  const std::shared_ptr<pf::ScrollView>& scrollView() const { return scrollView_; }
  const std::vector<std::shared_ptr<KLVisitorView>>& tiles() const { return tiles_; }

  // Opens the profile of the tile whose avatar this is.
  void gridItemClick(const pf::Button& avatar);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 protected:
  KLVisitorViewController() = default;

 private:
  std::string mid_;
  std::vector<std::shared_ptr<VisitorEntity>> visitors_;
  std::shared_ptr<pf::ScrollView> scrollView_;
  std::vector<std::shared_ptr<KLVisitorView>> tiles_;
};
