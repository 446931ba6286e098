/*
 * Shows a pf::Window in an SDL window and feeds the mouse and keyboard back into it. Display::open
 * loads SDL and starts video, sizes the window with fitScale and hooks the window's display
 * observer to Impl::scheduleFrame, which posts or delays Impl::frame. frame snapshots the tree at
 * the chosen scale, and present copies that picture onto the window surface. Events are read when
 * a watcher thread sees the connection's descriptor readable and posts pump to the main loop, or
 * from a repeating timer when there is no descriptor; handle turns them into touches, wheel
 * scrolling and typing. Posted callbacks, timers and the observer hold Impl weakly, so they do
 * nothing once the Display is gone.
 */
#include "platform/display/display.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

#include "platform/display/connection.h"
#include "platform/sdl/sdl_library.h"

namespace pf::display {

namespace {

constexpr double kFrameInterval = 1.0 / 60;      // at most this often
constexpr double kAnimationInterval = 1.0 / 30;  // while animations run
constexpr double kFallbackPoll = 0.05;           // without a connection to watch
constexpr double kWheelStep = 40;                // points a wheel notch scrolls
constexpr double kTitleBarRoom = 48;             // pixels kept for the window manager's title bar

}  // namespace

double fitScale(Size points, Size room, double preferred) {
  // A preferred scale that is zero, negative or NaN becomes 2; the negated comparisons also catch
  // NaN sizes, which fall through to the preferred scale.
  if (!(preferred > 0)) preferred = 2;
  if (!(points.width > 0) || !(points.height > 0) || !(room.width > 0) || !(room.height > 0)) return preferred;
  // Example: 320 × 568 points in 1280 × 976 pixels gives fits = min(4, 1.718…) = 1.718…, below 2,
  // so floor(6.87) / 4 = 1.5.
  const double fits = std::min(room.width / points.width, room.height / points.height);
  if (fits >= preferred) return preferred;
  return std::max(kSmallestScale, std::floor(fits * 4) / 4);
}

struct Display::Impl : std::enable_shared_from_this<Impl> {
  std::shared_ptr<Window> window;
  double scale = 2;
  // Stays 0 × 0 when SDL cannot report the usable area, which makes fitScale keep its preferred
  // scale.
  Size room;
  SDL_Window* sdl = nullptr;
  std::function<void()> onClose;
  // The last snapshot; present repaints from it on expose or resize without drawing the tree
  // again.
  std::shared_ptr<const Image> shown;
  long frames = 0;
  // Set while a frame is posted or timed, so repeated scheduleFrame calls collapse into one frame.
  bool framePending = false;
  // Monotonic time of the last drawn frame; -1 until then, so the first frame needs no wait.
  double lastFrame = -1;
  std::shared_ptr<Timer> fallback;

  // The watcher: waits for the connection to have data, posts a pump to the main loop and waits
  // for it to be done before looking again (the data stays readable until the pump reads it).
  std::thread watcher;
  // The read end is polled beside the connection; one byte on the write end wakes the watcher so
  // it can exit.
  int stopPipe[2] = {-1, -1};
  std::mutex mutex;
  std::condition_variable cv;
  bool pumpPending = false;
  bool stopping = false;

  // The order matters: stopping plus notify releases a watcher waiting on cv, the pipe byte
  // releases one blocked in poll, and the join must end before the pipe closes and the members go,
  // because the thread uses a raw Impl pointer.
  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    cv.notify_all();
    if (stopPipe[1] >= 0) {
      char c = 0;
      (void)!write(stopPipe[1], &c, 1);
    }
    if (watcher.joinable()) watcher.join();
    for (int fd : stopPipe)
      if (fd >= 0) close(fd);
    if (fallback) fallback->invalidate();
    if (window) window->setDisplayObserver(nullptr);
    if (sdl) SDL_DestroyWindow(sdl);
    // Balances the SDL_InitSubSystem that startVideo made when the display was opened.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void watch(int fd) {
    std::weak_ptr<Impl> weak = weak_from_this();
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
      // A failed poll, such as one interrupted by a signal, is simply tried again.
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        pumpPending = true;
      }
      // On a hang-up or error the connection is still pumped once, then onClose runs and the
      // thread ends without waiting.
      bool lost = fds[0].revents & (POLLHUP | POLLERR | POLLNVAL);
      RunLoop::main().post([weak, lost] {
        if (auto self = weak.lock()) {
          self->pump();
          if (lost && self->onClose) self->onClose();
          std::lock_guard lock(self->mutex);
          self->pumpPending = false;
          self->cv.notify_all();
        }
      });
      if (lost) return;
      std::unique_lock lock(mutex);
      // Waking on stopping too lets the destructor free a thread whose posted pump will never run.
      cv.wait(lock, [&] { return !pumpPending || stopping; });
      if (stopping) return;
    }
  }

  void pump() {
    SDL_Event e;
    bool typed = false;
    while (SDL_PollEvent(&e)) typed = handle(e) || typed;
    // An input method may answer a key a little later, through its own connection.
    if (typed) {
      std::weak_ptr<Impl> weak = weak_from_this();
      // The watcher only sees SDL's connection, so reads at 30, 100 and 300 ms catch answers that
      // come another way; they use pumpQuietly, so they never schedule further reads.
      for (double t : {0.03, 0.1, 0.3})
        after(t, [weak] {
          if (auto self = weak.lock()) self->pumpQuietly();
        });
    }
  }

  void pumpQuietly() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
  }

  // Window pixels to points: pixel (240, 765) at scale 1.5 is point (160, 510).
  Point pointOf(int x, int y) const { return {x / scale, y / scale}; }

  // Returns whether it was a key (so a late answer of an input method is looked for).
  bool handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        if (onClose) onClose();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (onClose) onClose();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // Repaints the last picture, which is enough after an expose or resize.
          present();
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Only the left button acts as a finger, always touch 0; the isTouchDown checks drop a
        // second press, and any move or release without a press before it.
        if (e.button.button == SDL_BUTTON_LEFT && !window->isTouchDown(0))
          window->touchDown(pointOf(e.button.x, e.button.y), 0);
        break;
      case SDL_MOUSEMOTION:
        if ((e.motion.state & SDL_BUTTON_LMASK) && window->isTouchDown(0))
          window->touchMove(pointOf(e.motion.x, e.motion.y), 0);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && window->isTouchDown(0))
          window->touchUp(pointOf(e.button.x, e.button.y), 0);
        break;
      case SDL_MOUSEWHEEL:
        wheel(e.wheel);
        break;
      case SDL_TEXTINPUT:
        type(e.text.text);
        return true;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_BACKSPACE) backspace();
        else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) enter();
        return true;
      default:
        break;
    }
    return false;
  }

  void wheel(const SDL_MouseWheelEvent& w) {
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    // Flipped wheels report reversed signs, and multiplying by -1 makes both kinds scroll the same
    // way.
    double flip = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    // One notch is 40 points, and a positive wheel value lowers the offset: y = -3, not flipped,
    // gives dy = +120.
    double dx = -w.x * kWheelStep * flip, dy = -w.y * kWheelStep * flip;
    // Laid out first so hit testing and the scroll views' sizes are current.
    window->layoutIfNeeded();
    // The innermost scroll view under the pointer that can move this way takes the wheel.
    for (auto v = window->hitTest(pointOf(mx, my)); v; v = v->superview()) {
      auto* sv = dynamic_cast<ScrollView*>(v.get());
      if (!sv || !sv->isScrollEnabled()) continue;
      EdgeInsets in = sv->contentInset();
      Size content = sv->contentSize(), room = sv->bounds().size;
      Point at = sv->contentOffset();
      // The max keeps the upper bound at least the lower one, as std::clamp needs when the content
      // is smaller than the view; 2000 points of content in 368 with no insets gives maxY 1632.
      double maxX = std::max(-in.left, content.width + in.right - room.width);
      double maxY = std::max(-in.top, content.height + in.bottom - room.height);
      Point to{std::clamp(at.x + dx, -in.left, maxX), std::clamp(at.y + dy, -in.top, maxY)};
      // A view already at its limit in this direction passes the wheel to an enclosing scroll
      // view.
      if (to == at) continue;
      sv->setContentOffset(to);
      return;
    }
  }

  void type(const char* text) { window->typeText(text); }
  void backspace() { window->typeBackspace(); }
  void enter() { window->typeReturn(); }

  // A frame soon (not sooner than kFrameInterval after the last one).
  void scheduleFrame(double delay = -1) {
    if (framePending) return;
    framePending = true;
    double now = Clock::current().monotonic();
    // Without a delay: 0 before the first frame, otherwise what is left of the interval; a frame
    // drawn at 10.000 s and asked for at 10.005 s waits about 0.0117 s.
    if (delay < 0) delay = lastFrame < 0 ? 0 : std::max(0.0, lastFrame + kFrameInterval - now);
    std::weak_ptr<Impl> weak = weak_from_this();
    auto run = [weak] {
      if (auto self = weak.lock()) self->frame();
    };
    if (delay <= 0) RunLoop::main().post(run);
    else after(delay, run);
  }

  void frame() {
    // Cleared before drawing, so scheduleFrame calls from here on are not dropped as duplicates.
    framePending = false;
    bool animating = Animation::runningCount() > 0;
    // Drawing happens when the tree is marked, when an animation runs, or when nothing has been
    // shown yet.
    if (window->needsDisplayInTree() || animating || !shown) {
      lastFrame = Clock::current().monotonic();
      // A null snapshot leaves the old picture and the frame count unchanged.
      if (auto image = window->snapshot(scale)) {
        shown = std::move(image);
        ++frames;
        present();
      }
    }
    // Drawing may have read the connection's events into the queue: handle them now.
    pumpQuietly();
    // A tree that is marked again gets a frame at the normal pace, and running animations get one
    // every 1/30 s; otherwise nothing runs until the observer fires.
    if (window->needsDisplayInTree()) scheduleFrame();
    else if (Animation::runningCount() > 0) scheduleFrame(kAnimationInterval);
  }

  void present() {
    if (!shown || !sdl) return;
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    if (!surface) return;
    // Only the overlap of picture and surface is copied, so a size mismatch never reads or writes
    // past either buffer.
    int w = std::min(shown->pixelWidth(), surface->w), h = std::min(shown->pixelHeight(), surface->h);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    // The source is packed RGBA with 4 bytes a pixel per row; SDL converts it to the surface's own
    // format and pitch.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, shown->pixels(), shown->pixelWidth() * 4,
                      surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(sdl);
  }
};

Display::Display() : impl_(std::make_shared<Impl>()) {}

Display::~Display() = default;

// Starts SDL's video on a driver that shows windows to a person (SDL falls back to drawing
// off screen when it finds no display, which would show nothing).
static bool startVideo(std::string* error) {
  // Counts a variable as set only when it is present and not empty.
  auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    if (error) *error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("no display (") + SDL_GetError() + ")";
    return false;
  }
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // These drivers start without a visible screen, so video is shut down again and the result
  // counts as no display.
  if (driver == "offscreen" || driver == "dummy" || driver == "evdev") {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (error) *error = "no display (SDL found none to open a window on)";
    return false;
  }
  return true;
}

bool Display::probe(std::string* error) {
  if (!sdl::loadSdl(error) || !startVideo(error)) return false;
  // A check only: video is stopped again, so probe leaves just the loaded library behind.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

std::unique_ptr<Display> Display::open(std::shared_ptr<Window> window, double scale, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Display> {
    if (error) *error = why;
    return nullptr;
  };
  if (!window) return fail("no window to show");
  std::string why;
  if (!sdl::loadSdl(&why)) return fail(why);
  // The app keeps its own SIGINT and SIGTERM handling; a first click on the window counts.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The picture is drawn on the CPU: the plain window framebuffer, no GPU renderer (which would
  // also re-create the window).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (!startVideo(&why)) return fail(why);
  std::unique_ptr<Display> d(new Display());
  auto& im = *d->impl_;
  im.window = window;
  SDL_Rect usable{0, 0, 0, 0};
  // If the usable area of display 0 is unknown, room stays 0 × 0 and fitScale returns 2.
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
    im.room = Size{static_cast<double>(usable.w), static_cast<double>(usable.h)};
  Size size = window->bounds().size;
  // Title-bar room comes off the height only: a 1280 × 1024 usable area is fitted as 1280 × 976,
  // giving scale 1.5 and a 480 × 852-pixel window.
  im.scale = scale > 0 ? scale : fitScale(size, Size{im.room.width, im.room.height - kTitleBarRoom});
  im.sdl = SDL_CreateWindow("Kalimora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            static_cast<int>(std::ceil(size.width * im.scale)),
                            static_cast<int>(std::ceil(size.height * im.scale)), SDL_WINDOW_SHOWN);
  // Returning drops the Display, and its Impl destructor stops video again.
  if (!im.sdl) return fail(std::string("cannot open a window (") + SDL_GetError() + ")");
  SDL_StartTextInput();

  std::weak_ptr<Impl> weak = d->impl_;
  // Every mark on the tree schedules a frame, and the weak pointer turns the observer into a no-op
  // once Impl is gone.
  window->setDisplayObserver([weak] {
    if (auto self = weak.lock()) self->scheduleFrame();
  });
  // Posted at once; frame draws it because nothing is shown yet.
  im.scheduleFrame(0);

  int fd = connectionDescriptor(im.sdl);
  if (fd >= 0 && pipe2(im.stopPipe, O_CLOEXEC) == 0) {
    // The thread gets a raw Impl pointer; ~Impl joins the thread before any member is destroyed.
    im.watcher = std::thread([impl = d->impl_.get(), fd] { impl->watch(fd); });
  } else {
    // With no descriptor, or no pipe, events are read every 50 ms instead.
    im.fallback = Timer::schedule(kFallbackPoll, true, [weak](Timer&) {
      if (auto self = weak.lock()) self->pumpQuietly();
    });
  }
  return d;
}

void Display::setCloseHandler(std::function<void()> handler) { impl_->onClose = std::move(handler); }

long Display::frames() const { return impl_->frames; }

double Display::scale() const { return impl_->scale; }

Size Display::screenRoom() const { return impl_->room; }

}  // namespace pf::display
