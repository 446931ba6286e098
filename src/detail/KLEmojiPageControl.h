// KLEmojiPageControl: the emoji keyboard's page dots, drawn with the app's two dot pictures.
#pragma once

#include <memory>

#include "platform/ui/page_control.h"

class KLEmojiPageControl : public pf::PageControl {
 public:
  static std::shared_ptr<KLEmojiPageControl> initWithFrame(pf::Rect frame);

  void setCurrentPage(int page);
  // Gives the current page's dot the active picture and every other dot the inactive one.
  void updateDots();
  const std::shared_ptr<const pf::Image>& activeImage() const { return activeImage_; }
  const std::shared_ptr<const pf::Image>& inactiveImage() const { return inactiveImage_; }

 protected:
  explicit KLEmojiPageControl(const pf::Rect& frame);

 private:
  std::shared_ptr<const pf::Image> activeImage_, inactiveImage_;
};
