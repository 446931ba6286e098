// KLLoadingMoreView: the load-more footer of tables that load further pages on demand: a tip
// label ("更多" while idle, "加载中..." while the grey spinner turns). Disabling it collapses it to
// nothing and hides it; enabling it restores the last frame it was given. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class KLLoadingMoreView : public pf::View {
 public:
  static constexpr char kLoadingTips[] = "加载中...";
  static constexpr char kStoppingTips[] = "更多";

  static std::shared_ptr<KLLoadingMoreView> initWithFrame(pf::Rect frame);
  // Without the default tips the label starts empty and the caller sets them.
  static std::shared_ptr<KLLoadingMoreView> initWithFrame_showDefaultTips(pf::Rect frame, bool showDefaultTips);

  const std::string& loadingTips() const { return loadingTips_; }
  void setLoadingTips(std::string tips);
  const std::string& stoppingTips() const { return stoppingTips_; }
  void setStoppingTips(std::string tips);
  const std::shared_ptr<pf::Label>& lTips() const { return lTips_; }
  // Null while the spinner is off.
  const std::shared_ptr<pf::ActivityIndicator>& activityView() const { return activityView_; }

  bool showActivityIndicator() const { return showActivityIndicator_; }
  void setShowActivityIndicator(bool on);
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  const pf::Rect& savedFrame() const { return savedFrame_; }
  // Kept for enabling again and applied at once, even while disabled.
  void setFrame(const pf::Rect& frame) override;
  pf::TextAlignment textAlignment() const { return lTips_->textAlignment(); }
  void setTextAlignment(pf::TextAlignment a) { lTips_->setTextAlignment(a); }

 protected:
  explicit KLLoadingMoreView(const pf::Rect& frame) : pf::View(frame), savedFrame_(frame) {}

 private:
  std::string loadingTips_, stoppingTips_;
  std::shared_ptr<pf::Label> lTips_;
  std::shared_ptr<pf::ActivityIndicator> activityView_;
  bool showActivityIndicator_ = false;
  bool enabled_ = true;
  pf::Rect savedFrame_;
};
