// pf::display::Display: a pf::Window shown in an SDL2 window on the machine's display.
//
// Main thread only. The window is drawn at `scale` pixels a point (by default the phone's 2, or
// less where that would not fit the screen: 568 points at 2 are taller than a 1024- or
// 1080-pixel screen), the tree drawn at that scale rather than a picture scaled, so text and
// pictures stay smooth. It is drawn again only when its tree was marked
// (View::setNeedsDisplay) or while animations run, so an idle app uses no CPU. The mouse
// is a finger: press, drag and release become the window's touches (the same path as a test's
// synthetic touches), the wheel scrolls the scroll view under the pointer. Typed text (the
// system's text input, so input methods work), Backspace and Return go to the first responder.
// SDL's events are read on the main run loop when the display's connection has data (a watcher
// thread posts to the loop), never by a busy poll.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/geometry.h"

namespace pf {
class Window;
}

namespace pf::display {

// The scale at which a window of `points` fits in `room` pixels: `preferred` when it fits, else
// the largest quarter step below it that does, never below kSmallestScale.
inline constexpr double kSmallestScale = 0.5;
double fitScale(Size points, Size room, double preferred = 2);

class Display {
 public:
  // Whether a display can be reached; when not, a one-line reason in *error.
  static bool probe(std::string* error);
  // Opens the SDL window for `window` at `scale` pixels a point; a scale of 0 or below is chosen
  // to fit the screen's usable area with room for a title bar (fitScale). Null, with a one-line
  // reason in *error, when there is no display to open it on.
  static std::unique_ptr<Display> open(std::shared_ptr<Window> window, double scale, std::string* error);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Runs on the main thread when the person closes the window.
  void setCloseHandler(std::function<void()> handler);
  // How many times the window was drawn (to see that an idle app does not redraw).
  long frames() const;
  // Pixels a point of the window, as opened.
  double scale() const;
  // The screen's usable size in pixels (without panels), 0 × 0 when unknown.
  Size screenRoom() const;

 private:
  Display();
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace pf::display
