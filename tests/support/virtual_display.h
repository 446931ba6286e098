// A virtual X display (Xvfb) for the tests that open real windows, and the person in front of
// it: clicks, typing, closing a window and reading its pixels back, sent through the X server as
// real input (the XTEST extension), so the app reads them as it reads a mouse and a keyboard.
// Use from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kltest {

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display number. When that is impossible (Xvfb is not installed),
  // ok() is false and why() says so.
  explicit VirtualDisplay(int width = 800, int height = 1240);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ok() const;
  const std::string& why() const;
  const std::string& name() const;  // ":N", the value for DISPLAY

  // Waits (up to `seconds`) for a shown top-level window of this size in pixels and takes it
  // as the window the calls below address.
  bool waitForWindow(int width, int height, double seconds);
  // The window's pixels, RGBA, 4 * width bytes a row; empty when there is no window.
  std::vector<std::uint8_t> grab();
  // Waits (up to `seconds`) until two grabs `quiet` seconds apart are equal; returns the last.
  std::vector<std::uint8_t> grabWhenStill(double quiet, double seconds);
  // A left click at a point of the window, in pixels.
  void click(int x, int y);
  // Turns the mouse wheel at a point of the window: `notches` > 0 down (towards the end of a
  // list), < 0 up.
  void wheel(int x, int y, int notches);
  // Types ASCII text key by key.
  void type(const std::string& text);
  // Presses and releases a key by its X name ("BackSpace", "Return").
  void key(const std::string& keysymName);
  // Asks the window to close, as a window manager's close button does.
  void closeWindow();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kltest
