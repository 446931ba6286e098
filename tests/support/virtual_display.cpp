/*
 * Starts an Xvfb child process, learns its display number through a pipe, connects with Xlib and
 * checks for XTEST. waitForWindow searches the window tree for a shown window of an exact size and
 * records it. grab, grabWhenStill, click, wheel and closeWindow act on that window and do nothing
 * until it is found; key and type need only the connection. Input is sent as XTEST events, and
 * each input call ends with XSync. The destructor closes the connection, then ends and reaps the
 * server.
 */
#include "tests/support/virtual_display.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kltest {

// server stays -1 until fork; an empty why means no failure so far; window stays 0 until
// waitForWindow finds one.
struct VirtualDisplay::Impl {
  pid_t server = -1;
  std::string name;
  std::string why;
  ::Display* x = nullptr;
  Window window = 0;
  int width = 0, height = 0;

  // Xvfb tells the display number it took through -displayfd.
  bool start(int w, int h) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of Xvfb; only the copy made in the child survives the
    // exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return fail("no pipe");
    server = fork();
    if (server < 0) return fail("cannot fork");
    if (server == 0) {
      int out = open("/dev/null", O_WRONLY);
      // The child's stdout and stderr go to /dev/null, so Xvfb's chatter stays out of the test
      // log.
      dup2(out, 1);
      dup2(out, 2);
      int fd = dup(fds[1]);  // without close-on-exec
      std::string fdText = std::to_string(fd), screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      // Exit status 127 means exec failed; the parent reports that as "Xvfb is not installed".
      _exit(127);
    }
    // The parent drops its write end so that read returns end-of-file once Xvfb's copy closes, for
    // example when Xvfb exits.
    close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Bytes are read one at a time up to the newline, with 100 ms polls so the 20 s deadline is
    // checked; Xvfb writing "1\n" gives number "1" and name ":1".
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1) break;  // Xvfb ended, or is not there
        if (c == '\n') break;
        number += c;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
    }
    close(fds[0]);
    // No number means no server: reap it if it already ended, otherwise terminate it and wait, so
    // no child is left behind.
    if (number.empty()) {
      int status = 0;
      bool ended = waitpid(server, &status, WNOHANG) == server;
      if (!ended) {
        kill(server, SIGTERM);
        waitpid(server, &status, 0);
      }
      server = -1;
      return fail(ended && WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Xvfb is not installed"
                                                                            : "Xvfb did not start");
    }
    name = ":" + number;
    // A window that went away between finding it and using it is the test's failure to report,
    // not a reason for Xlib to end the process.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    x = XOpenDisplay(name.c_str());
    if (!x) return fail("cannot connect to Xvfb on " + name);
    int event, error, major, minor;
    if (!XTestQueryExtension(x, &event, &error, &major, &minor)) return fail("Xvfb has no XTEST");
    return true;
  }

  bool fail(const std::string& reason) {
    why = reason;
    return false;
  }

  // Depth-first search over viewable windows only, returning the first whose size matches exactly;
  // a viewable window of another size is searched in turn, while unmapped subtrees are skipped.
  Window find(Window parent, int w, int h) {
    Window root, up, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x, parent, &root, &up, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(x, kids[i], &a) && a.map_state == IsViewable) {
        if (a.width == w && a.height == h) found = kids[i];
        else found = find(kids[i], w, h);
      }
    }
    if (kids) XFree(kids);
    return found;
  }

  void pointTo(int px, int py) {
    int rx = 0, ry = 0;
    Window child;
    // Click points are in window pixels; XTEST moves the pointer in root coordinates, so the point
    // is translated first.
    XTranslateCoordinates(x, window, DefaultRootWindow(x), px, py, &rx, &ry, &child);
    XTestFakeMotionEvent(x, -1, rx, ry, CurrentTime);
  }
};

VirtualDisplay::VirtualDisplay(int width, int height) : impl_(std::make_unique<Impl>()) {
  if (!impl_->start(width, height) && impl_->why.empty()) impl_->why = "Xvfb did not start";
}

VirtualDisplay::~VirtualDisplay() {
  if (impl_->x) XCloseDisplay(impl_->x);
  if (impl_->server > 0) {
    kill(impl_->server, SIGTERM);
    int status;
    waitpid(impl_->server, &status, 0);
  }
}

// Both conditions matter: a connection plus an empty reason.
bool VirtualDisplay::ok() const { return impl_->x != nullptr && impl_->why.empty(); }
const std::string& VirtualDisplay::why() const { return impl_->why; }
const std::string& VirtualDisplay::name() const { return impl_->name; }

bool VirtualDisplay::waitForWindow(int width, int height, double seconds) {
  if (!ok()) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // do-while, so even seconds = 0 searches once; it polls every 20 ms.
  do {
    if (Window w = impl_->find(DefaultRootWindow(impl_->x), width, height)) {
      impl_->window = w;
      impl_->width = width;
      impl_->height = height;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::vector<std::uint8_t> VirtualDisplay::grab() {
  std::vector<std::uint8_t> rgba;
  if (!impl_->window) return rgba;
  XImage* image = XGetImage(impl_->x, impl_->window, 0, 0, static_cast<unsigned>(impl_->width),
                            static_cast<unsigned>(impl_->height), AllPlanes, ZPixmap);
  if (!image) return rgba;
  // Four bytes for every pixel, rows top to bottom.
  rgba.resize(static_cast<std::size_t>(impl_->width) * impl_->height * 4);
  std::size_t i = 0;
  for (int y = 0; y < impl_->height; ++y)
    for (int x = 0; x < impl_->width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      // Each channel is masked, then shifted down by its mask's trailing zeros: red_mask 0xff0000
      // shifts by 16, so pixel 0x336699 gives red 0x33. Alpha is always 255.
      rgba[i++] = static_cast<std::uint8_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
      rgba[i++] = static_cast<std::uint8_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
      rgba[i++] = static_cast<std::uint8_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
      rgba[i++] = 255;
    }
  XDestroyImage(image);
  return rgba;
}

std::vector<std::uint8_t> VirtualDisplay::grabWhenStill(double quiet, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto last = grab();
  // since marks the last change, so quiet is measured from when the picture last changed, not from
  // the first grab.
  auto since = std::chrono::steady_clock::now();
  // At the deadline the latest grab is returned even if the picture never settled.
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto now = grab();
    if (now != last) {
      last = std::move(now);
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= std::chrono::duration<double>(quiet)) {
      break;
    }
  }
  return last;
}

void VirtualDisplay::click(int px, int py) {
  if (!impl_->window) return;
  impl_->pointTo(px, py);
  // Press and release of button 1; the XSync that follows waits until the server has processed
  // them.
  XTestFakeButtonEvent(impl_->x, 1, True, CurrentTime);
  XTestFakeButtonEvent(impl_->x, 1, False, CurrentTime);
  XSync(impl_->x, False);
}

void VirtualDisplay::wheel(int px, int py, int notches) {
  if (!impl_->window) return;
  impl_->pointTo(px, py);
  // Buttons 4 and 5 are the wheel's up and down; notches = -3 sends three clicks of button 4, and
  // 0 sends none but still moves the pointer.
  unsigned button = notches > 0 ? 5 : 4;
  for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
    XTestFakeButtonEvent(impl_->x, button, True, CurrentTime);
    XTestFakeButtonEvent(impl_->x, button, False, CurrentTime);
  }
  XSync(impl_->x, False);
}

void VirtualDisplay::type(const std::string& text) {
  for (char c : text) {
    char s[2] = {c, 0};
    // A space is sent by its keysym name, "space"; every other character is passed as a
    // one-character name.
    key(c == ' ' ? "space" : s);
  }
}

void VirtualDisplay::key(const std::string& keysymName) {
  if (!impl_->x) return;
  KeySym sym = XStringToKeysym(keysymName.c_str());
  KeyCode code = XKeysymToKeycode(impl_->x, sym);
  // A key with no keycode on this keyboard is silently skipped.
  if (code == 0) return;
  // Shift is held when the key's unshifted keysym differs from the one asked for: "A" maps to the
  // same keycode as "a", whose level-0 symbol is "a", so Shift_L wraps the press.
  bool shift = XkbKeycodeToKeysym(impl_->x, code, 0, 0) != sym;
  KeyCode shiftCode = XKeysymToKeycode(impl_->x, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(impl_->x, shiftCode, True, CurrentTime);
  XTestFakeKeyEvent(impl_->x, code, True, CurrentTime);
  XTestFakeKeyEvent(impl_->x, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(impl_->x, shiftCode, False, CurrentTime);
  XSync(impl_->x, False);
}

void VirtualDisplay::closeWindow() {
  if (!impl_->window) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = impl_->window;
  // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW is sent straight to the window.
  e.xclient.message_type = XInternAtom(impl_->x, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(impl_->x, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(impl_->x, impl_->window, False, NoEventMask, &e);
  XSync(impl_->x, False);
}

}  // namespace kltest
