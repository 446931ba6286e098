// pf::LoadMoreFooter: the footer of tables that load further pages on demand: a tip label
// ("更多" while idle, "加载中..." while the spinner turns) and a grey spinner. Disabling it
// collapses it to nothing and hides it; enabling it restores the last frame it was given.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace pf {

class LoadMoreFooter : public View {
 public:
  // With showDefaultTips false the tips start empty and the caller sets them.
  static std::shared_ptr<LoadMoreFooter> create(Rect frame, bool showDefaultTips = true);

  const std::string& loadingTips() const { return loadingTips_; }
  void setLoadingTips(std::string t);
  const std::string& stoppingTips() const { return stoppingTips_; }
  void setStoppingTips(std::string t);
  std::shared_ptr<Label> tipsLabel() const { return tips_; }
  std::shared_ptr<ActivityIndicator> activityView() const { return activity_; }  // null while off

  bool showActivityIndicator() const { return showActivity_; }
  void setShowActivityIndicator(bool on);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on);
  const Rect& savedFrame() const { return saved_; }
  // Remembered for enabling again, and applied at once (even while disabled).
  void setFrame(const Rect& frame) override;
  TextAlignment textAlignment() const { return tips_->textAlignment(); }
  void setTextAlignment(TextAlignment a) { tips_->setTextAlignment(a); }

 protected:
  explicit LoadMoreFooter(const Rect& frame) : View(frame), saved_(frame) {}

 private:
  std::string loadingTips_, stoppingTips_;
  std::shared_ptr<Label> tips_;
  std::shared_ptr<ActivityIndicator> activity_;
  bool showActivity_ = false;
  bool enabled_ = true;
  Rect saved_;
};

}  // namespace pf
