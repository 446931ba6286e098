// ShareViewController: the share screen of a microblog. It shows the picture and an editable text
// with the characters left of 120, and sends the post through the kit of its type.
//
// Main thread only. Set the picture and the kit type before it is pushed.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view_controller.h"

namespace pf {
class Image;
class Label;
class TextView;
}  // namespace pf

class ShareViewController : public pf::ViewController {
 public:
  static constexpr int kMaxLength = 120;

  static std::shared_ptr<ShareViewController> init();

  void setShareImage(std::shared_ptr<const pf::Image> image) { shareImage_ = std::move(image); }
  const std::shared_ptr<const pf::Image>& shareImage() const { return shareImage_; }
  void setShareType(int type) { shareType_ = type; }
  int shareType() const { return shareType_; }

  const std::shared_ptr<pf::TextView>& textView() const { return textView_; }
  const std::shared_ptr<pf::Label>& counter() const { return counter_; }
  // Characters still allowed (negative when over).
  int charactersLeft() const;
  void refreshCounter();

  void viewDidLoad() override;

 protected:
  ShareViewController() = default;

 private:
  std::shared_ptr<const pf::Image> shareImage_;
  int shareType_ = 0;
  std::shared_ptr<pf::TextView> textView_;
  std::shared_ptr<pf::Label> counter_;
};
