// KLVisitorView: one tile of the visitors grid: avatar, nickname and visit time.
#pragma once

#include <memory>

#include "app/HeadView.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class KLVisitorView : public pf::View {
 public:
  static std::shared_ptr<KLVisitorView> init();

  const std::shared_ptr<HeadView>& btnPortrait() const { return btnPortrait_; }
  const std::shared_ptr<pf::Label>& lNickname() const { return lNickname_; }
  const std::shared_ptr<pf::Label>& lTime() const { return lTime_; }

 protected:
  KLVisitorView();

 private:
  std::shared_ptr<HeadView> btnPortrait_;
  std::shared_ptr<pf::Label> lNickname_, lTime_;
};
