// NearbyInfoView: the strip of four counters in a nearby-people row (pictures, kisses, followers,
// visitors), each an icon followed closely by its number. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class NearbyInfoView : public pf::View {
 public:
  static std::shared_ptr<NearbyInfoView> initWithFrame(pf::Rect frame);

  // "%i" of the value read as a number, "%i万" of value / 10000 from 10000 on.
  static std::string countText(const std::string& value);
  // Shows the four counts, laying the strip out again from left to right.
  void refreshView_likeNum_fansNum_visitorNum(const std::string& pictures, const std::string& kisses,
                                              const std::string& fans, const std::string& visitors);

  std::shared_ptr<pf::ImageView> _picNumImageView, _likeNumImageView, _fansNumImageView, _visitorNumImageView;
  std::shared_ptr<pf::Label> _picNumLabel, _likeNumLabel, _fansNumLabel, _visitorNumLabel;

 protected:
  explicit NearbyInfoView(const pf::Rect& frame) : pf::View(frame) {}

 private:
  void build();
};
