// UploadingCell: the row of one pending post in the wall's upload queue: thumbnail, progress bar
// and percentage while it is sent; "上传失败" with retry and cancel buttons after a failure.
// The buttons go to the delegate (the wall screen) with the cell as argument.
//
// Main thread only. Rows are reused as one kind; prepareForReuse resets the progress display and
// the wall sets the failed state each time it fills a row.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"

class UploadingCell;

class UploadingCellDelegate {
 public:
  virtual ~UploadingCellDelegate() = default;
  virtual void uploadRepeatOnCell(UploadingCell& cell) { (void)cell; }
  virtual void uploadCancelOnCell(UploadingCell& cell) { (void)cell; }
};

// A thin horizontal bar filled from the left up to its progress (0 to 1).
class UploadProgressView : public pf::View {
 public:
  static std::shared_ptr<UploadProgressView> create(const pf::Rect& frame);
  double progress() const { return progress_; }
  void setProgress(double p) { progress_ = p < 0 ? 0 : (p > 1 ? 1 : p); }
  void setProgressTintColor(pf::Color c) { tint_ = c; }
  pf::Color progressTintColor() const { return tint_; }
  void draw(pf::Canvas& canvas) override;

 protected:
  explicit UploadProgressView(const pf::Rect& frame) : pf::View(frame) {}

 private:
  double progress_ = 0;
  pf::Color tint_ = pf::Color::red();
};

class UploadingCell : public pf::TableViewCell {
 public:
  static constexpr char kFailedText[] = "上传失败";

  static std::shared_ptr<UploadingCell> initWithStyle_reuseIdentifier(pf::TableViewCellStyle style,
                                                                     const std::string& identifier);

  // YES: the failed text, retry and cancel show; the bar and the percentage hide. NO: the opposite.
  void uploadFailed(bool failed);
  void prepareForReuse() override;
  void reUploadBtnAction();
  void cancelBtnAction();

  std::shared_ptr<UploadingCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<UploadingCellDelegate> d) { delegate_ = std::move(d); }
  const std::shared_ptr<UploadProgressView>& progressView() const { return progressView_; }
  const std::shared_ptr<pf::ImageView>& thumImageView() const { return thumImageView_; }
  const std::shared_ptr<pf::Label>& percentLabel() const { return percentLabel_; }
  const std::shared_ptr<pf::Label>& failedLabel() const { return failedLabel_; }
  const std::shared_ptr<pf::Button>& reUploadBtn() const { return reUploadBtn_; }
  const std::shared_ptr<pf::Button>& cancelBtn() const { return cancelBtn_; }

 protected:
  UploadingCell(pf::TableViewCellStyle style, std::string identifier)
      : pf::TableViewCell(style, std::move(identifier)) {}

 private:
  void build();

  std::weak_ptr<UploadingCellDelegate> delegate_;
  std::shared_ptr<UploadProgressView> progressView_;
  std::shared_ptr<pf::ImageView> thumImageView_;
  std::shared_ptr<pf::Label> percentLabel_, failedLabel_;
  std::shared_ptr<pf::Button> reUploadBtn_, cancelBtn_;
};
