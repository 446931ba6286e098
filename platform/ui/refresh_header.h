// pf::RefreshHeader: the pull-to-refresh header that sits above a table's first row.
//
// Main thread only. The owner forwards its scroll view's scrolling and end of dragging. While
// the table is dragged and nothing loads, an offset below -kTriggerOffset turns Normal into
// Pulling and an offset between -kTriggerOffset and 0 turns it back. Dragging that ends at
// -kTriggerOffset or further, while the delegate reports no load, goes to Loading, sends the
// trigger and animates the top inset to kLoadingInset over 0.2 s; while loading, scrolling
// keeps the top inset at the pulled distance clamped to 0..kLoadingInset. When told loading
// finished it animates the inset back to 0 over 0.3 s and returns to Normal.
//
// refreshLastUpdatedDate asks the delegate for the time of the last update and shows it under
// the status ("最后更新: yyyy-MM-dd HH:mm", in the device's zone); the header asks again each time
// a load finishes. Without an answer the line stays empty.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace pf {

class RefreshHeader;

enum class RefreshState { Normal, Pulling, Loading };

class RefreshHeaderDelegate {
 public:
  virtual ~RefreshHeaderDelegate() = default;
  virtual void refreshHeaderDidTriggerRefresh(RefreshHeader& header) { (void)header; }
  virtual bool refreshHeaderDataSourceIsLoading(RefreshHeader& header) { (void)header; return false; }
  // Seconds since 1970 of the last update; nothing when unknown.
  virtual std::optional<double> refreshHeaderDataSourceLastUpdated(RefreshHeader& header) {
    (void)header;
    return std::nullopt;
  }
};

class RefreshHeader : public View {
 public:
  static std::shared_ptr<RefreshHeader> create(Rect frame);
  static constexpr double kTriggerOffset = 68;
  static constexpr double kLoadingInset = 60;
  static constexpr double kOpenDuration = 0.2;
  static constexpr double kCloseDuration = 0.3;

  std::shared_ptr<RefreshHeaderDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<RefreshHeaderDelegate> d) { delegate_ = std::move(d); }
  RefreshState state() const { return state_; }
  // The status text of each state (the app's own wording).
  void setTexts(std::string normal, std::string pulling, std::string loading);
  std::shared_ptr<Label> statusLabel() const { return status_; }
  std::shared_ptr<Label> lastUpdatedLabel() const { return lastUpdated_; }
  // Asks the delegate for the last update's time and shows it.
  void refreshLastUpdatedDate();

  void refreshScrollViewDidScroll(ScrollView& sv);
  void refreshScrollViewDidEndDragging(ScrollView& sv);
  void refreshScrollViewDataSourceDidFinishedLoading(ScrollView& sv);

  void layoutSubviews() override;
  void draw(Canvas& canvas) override;

 protected:
  explicit RefreshHeader(const Rect& frame) : View(frame) {}
  void setUp();

 private:
  void setState(RefreshState s);
  bool loading();
  std::weak_ptr<RefreshHeaderDelegate> delegate_;
  RefreshState state_ = RefreshState::Normal;
  std::string texts_[3] = {"下拉可以刷新...", "松开即可刷新...", "加载中..."};
  std::shared_ptr<Label> status_;
  std::shared_ptr<Label> lastUpdated_;
  std::shared_ptr<ActivityIndicator> spinner_;
};

}  // namespace pf
