// ShareComView: one count tile of the compact side-menu header (caption, number, "99+" bubble);
// ShareComViewDelegate receives taps on tiles.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class ShareComViewDelegate : public pf::GestureRecognizerDelegate {
 public:
  virtual void handleTapGesture(pf::GestureRecognizer& recognizer) = 0;
};

class ShareComView : public pf::View {
 public:
  static std::shared_ptr<ShareComView> initWithCustom_Content_Num(const pf::Rect& frame, const std::string& caption,
                                                                  const std::string& number);

  void SetImageName_LightName(const std::string& normal, const std::string& highlighted);
  void UpdateNum(const std::string& number);
  void addTapGesDelegate(const std::shared_ptr<ShareComViewDelegate>& delegate);
  // The bubble shows n, or "99+" from 99 on; hidden for 0.
  void ShowTipNUm(const std::string& n);

  std::shared_ptr<pf::ImageView> m_BackImageView;
  std::shared_ptr<pf::Label> m_Content, m_ContenNum;
  std::shared_ptr<pf::Button> m_RightTip;
  std::shared_ptr<ShareComViewDelegate> adelegate() const { return adelegate_.lock(); }

 protected:
  explicit ShareComView(const pf::Rect& frame) : View(frame) {}

 private:
  std::weak_ptr<ShareComViewDelegate> adelegate_;
};
