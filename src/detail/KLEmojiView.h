// KLEmojiView: the emoji keyboard the comment and chat bars show in place of the system keyboard.
// Every entry of the emoji table is a picture key, 28 a page (7 columns of 45 points, 4 rows of
// 50), on horizontally paged screens 200 points tall with page dots in the 16 points below.
// A key hands its token text to the delegate. Pages are placed into the strip as they come into
// view. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

struct EmojiEntity;
class KLEmojiPageControl;

namespace pf {
class Button;
class ViewController;
}

class KLEmojiViewDelegate {
 public:
  virtual ~KLEmojiViewDelegate() = default;
  virtual void emojiSelected(const std::string& token) = 0;
};

class KLEmojiView : public pf::View, public pf::ScrollViewDelegate, public pf::GestureRecognizerDelegate {
 public:
  static constexpr int kColumns = 7;
  static constexpr int kRows = 4;
  static constexpr int kPerPage = kColumns * kRows;
  static constexpr double kKeyWidth = 45;
  static constexpr double kKeyHeight = 50;
  static constexpr double kPagesHeight = 200;
  static constexpr double kDotsHeight = 16;
  static constexpr double kHeight = kPagesHeight + kDotsHeight;  // what the bars make it

  static std::shared_ptr<KLEmojiView> initWithFrame(pf::Rect frame);
  // max(1, ceil(entries / 28)).
  static int pageCountFor(std::size_t entries);

  void riseEmoji();
  void hideEmoji();
  bool isShowedEmoji() const { return shown_; }

  std::shared_ptr<KLEmojiViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLEmojiViewDelegate> d) { delegate_ = std::move(d); }

  const std::shared_ptr<pf::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<KLEmojiPageControl>& pageControl() const { return pageControl_; }
  bool pageControlUsed() const { return pageControlUsed_; }
  void setPageControlUsed(bool on) { pageControlUsed_ = on; }
  const std::vector<std::shared_ptr<pf::ViewController>>& viewControllers() const { return pages_; }
  int pageCount() const { return static_cast<int>(pages_.size()); }

  void scrollViewDidScroll(pf::ScrollView& sv) override;
  void scrollViewWillBeginDragging(pf::ScrollView& sv) override;
  void scrollViewDidEndDecelerating(pf::ScrollView& sv) override;
  // A page's own scroll view holds exactly its keys: it takes no drag, so a drag turns the pages.
  bool gestureRecognizerShouldBegin(pf::GestureRecognizer& recognizer) override;
  void changePage();
  void emojiIconClick(pf::Button& key);
  void loadScrollViewWithPage(int page);

 protected:
  explicit KLEmojiView(const pf::Rect& frame);

 private:
  void build();
  void initEmojiView_emojiArray_page(pf::ViewController& page, const std::vector<EmojiEntity>& entries, int index);

  std::shared_ptr<pf::ScrollView> scrollView_;
  std::shared_ptr<KLEmojiPageControl> pageControl_;
  std::vector<std::shared_ptr<pf::ViewController>> pages_;
  bool pageControlUsed_ = false;
  bool shown_ = false;
  std::weak_ptr<KLEmojiViewDelegate> delegate_;
};
