// pf::display::Display: a pf::Window shown in an SDL2 window on the machine's display.
//
// Main thread only. The window is drawn at `scale` pixels a point, again only when its tree was
// marked (View::setNeedsDisplay) or while animations run, so an idle app uses no CPU. The mouse
// is a finger: press, drag and release become the window's touches (the same path as a test's
// synthetic touches), the wheel scrolls the scroll view under the pointer. Typed text (the
// system's text input, so input methods work), Backspace and Return go to the first responder.
// SDL's events are read on the main run loop when the display's connection has data (a watcher
// thread posts to the loop), never by a busy poll.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pf {
class Window;
}

namespace pf::display {

class Display {
 public:
  // Whether a display can be reached; when not, a one-line reason in *error.
  static bool probe(std::string* error);
  // Opens the SDL window for `window`. Null, with a one-line reason in *error, when there is no
  // display to open it on.
  static std::unique_ptr<Display> open(std::shared_ptr<Window> window, double scale, std::string* error);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Runs on the main thread when the person closes the window.
  void setCloseHandler(std::function<void()> handler);
  // How many times the window was drawn (to see that an idle app does not redraw).
  long frames() const;

 private:
  Display();
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace pf::display
