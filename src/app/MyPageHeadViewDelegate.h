// The two listener interfaces of the side-menu headers. HomeController implements both.
// Main thread only.
#pragma once

namespace pf {
class GestureRecognizer;
}

class MyPageHeadViewDelegate {
 public:
  virtual ~MyPageHeadViewDelegate() = default;
  // 51 replies, 52 likes, 56 private messages, 57 received gifts; other codes open nothing.
  virtual void switchToViewController(int code) = 0;
};

class MyPageFirstHeadDelegate {
 public:
  virtual ~MyPageFirstHeadDelegate() = default;
  // The avatar was tapped.
  virtual void handleTapGes(pf::GestureRecognizer& recognizer) = 0;
  virtual void switchToViewController(int code) = 0;
};
