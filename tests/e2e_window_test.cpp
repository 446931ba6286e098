// End to end in a window: the app started with --window on a virtual X display against the demo
// server, clicked by a person's mouse at the positions of a wall picture's heart and the
// side-menu button, then closed. The window's pixels must equal the app's own headless pictures
// of the same moments.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/files.h"
#include "platform/gfx/image.h"
#include "tests/support/platform_test.h"
#include "tests/support/virtual_display.h"

extern char** environ;

namespace {

constexpr int kWidth = 640, kHeight = 1136;  // 320 x 568 points at scale 2

// A child process with extra environment entries and its output in a file.
struct Child {
  pid_t pid = -1;
  Child(std::vector<std::string> args, const std::vector<std::string>& extraEnv, const std::string& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, argv;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // The wait status, or -1 when it did not end within `seconds`.
  int wait(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid > 0) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      int status;
      waitpid(pid, &status, 0);
    }
  }
};

std::string logOf(const std::string& path) {
  auto text = pf::files::read(path);
  return text.ok() ? text.value() : std::string();
}

bool waitFor(const std::function<bool()>& pred, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// How many pixels differ between a grab of the window and a picture the app drew headless.
long differingPixels(const std::vector<std::uint8_t>& grab, const pf::Image& picture) {
  if (picture.pixelWidth() != kWidth || picture.pixelHeight() != kHeight || grab.size() != picture.byteCount())
    return -1;
  long n = 0;
  for (std::size_t i = 0; i < grab.size(); i += 4)
    if (grab[i] != picture.pixels()[i] || grab[i + 1] != picture.pixels()[i + 1] || grab[i + 2] != picture.pixels()[i + 2]) {
      if (n == 0)
        std::printf("first difference at (%zu, %zu): window %d %d %d, picture %d %d %d\n", (i / 4) % kWidth,
                    (i / 4) / kWidth, grab[i], grab[i + 1], grab[i + 2], picture.pixels()[i], picture.pixels()[i + 1],
                    picture.pixels()[i + 2]);
      ++n;
    }
  return n;
}

long differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x0, int y0, int x1,
                     int y1) {
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 4;
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    }
  return n;
}

void keep(const std::string& name, const std::vector<std::uint8_t>& rgba) {
  if (auto image = pf::Image::fromPixels(kWidth, kHeight, rgba, 2.0)) kltest::keepSnapshot(name, image->encodePNG());
}

TEST(AppWindow, ClicksReachTheAppAndTheWindowShowsWhatItDraws) {
  kltest::VirtualDisplay display;
  if (!display.ok()) GTEST_SKIP() << "no virtual display: " << display.why();
  kltest::TempHome temp;
  std::string dir = temp.path(), shots = dir + "/shots";

  Child server({KL_DEMO_SERVER, "--port", "0", "--root", KL_DEMO_ROOT}, {}, dir + "/server.log");
  ASSERT_GT(server.pid, 0);
  std::string port;
  ASSERT_TRUE(waitFor(
      [&] {
        auto log = pf::files::read(dir + "/server.log");
        std::smatch m;
        static const std::regex line(R"(KALIMORA_HOSTS=\*=127\.0\.0\.1:(\d+))");
        if (log.ok() && std::regex_search(log.value(), m, line)) port = m[1];
        return !port.empty();
      },
      20));

  Child app({KL_KALIMORA, "--window", "--home", dir + "/home", "--snapshots", shots},
            {"DISPLAY=" + display.name(), "KALIMORA_HOSTS=*=127.0.0.1:" + port}, dir + "/app.log");
  ASSERT_GT(app.pid, 0);
  ASSERT_TRUE(display.waitForWindow(kWidth, kHeight, 60)) << logOf(dir + "/app.log");
  // The launch picture is written once the first requests are answered; the wall's pictures
  // may still be arriving then, so the window is looked at once it stays still.
  ASSERT_TRUE(waitFor([&] { return pf::files::exists(shots + "/01-launch.png"); }, 60));
  // A first launch may open the rank tab (the server's first tab arrives after the root is
  // built): the hall tab, second at the top, shows the picture wall. A heads-up message may show
  // over it for 2 s, taking the touches: the window must stay still for longer than that.
  display.click(240, 40);
  auto heartShown = [](const std::vector<std::uint8_t>& rgba) {
    std::size_t i = (275u * kWidth + 560u) * 4;
    return rgba.size() > i + 2 && rgba[i] == 236 && rgba[i + 1] == 80 && rgba[i + 2] == 110;
  };
  std::vector<std::uint8_t> launched;
  ASSERT_TRUE(waitFor([&] { return heartShown(launched = display.grabWhenStill(2.5, 30)); }, 90))
      << "the wall's first heart never showed";
  keep("window_launch.png", launched);

  // The heart of the wall's first picture, at its top right: the app sends its like, and the
  // count on the heart goes up.
  display.click(560, 275);
  ASSERT_TRUE(waitFor([&] { return logOf(dir + "/server.log").find("/add_kiss.php?") != std::string::npos; }, 30))
      << "the click did not reach the heart";
  // The reply may take a while on a busy machine: look until the count changes.
  std::vector<std::uint8_t> liked;
  auto countChanged = [&] {
    liked = display.grabWhenStill(1.5, 30);
    return !liked.empty() && differingPixels(launched, liked, 520, 240, 600, 320) > 0;
  };
  EXPECT_TRUE(waitFor(countChanged, 60)) << "the heart's count did not change";
  keep("window_liked.png", liked);

  // The side-menu button at the toolbar's left: the side menu slides in.
  display.click(38, 1090);
  std::vector<std::uint8_t> menu;
  auto menuOpen = [&] {
    menu = display.grabWhenStill(1.5, 20);
    return !menu.empty() && differingPixels(liked, menu, 0, 0, 400, 500) > 100000;
  };
  EXPECT_TRUE(waitFor(menuOpen, 60)) << "the side menu did not open";
  keep("window_side_menu.png", menu);

  // Closing the window ends the app cleanly; its last picture is what the window showed.
  display.closeWindow();
  int status = app.wait(60);
  ASSERT_NE(status, -1) << "the app did not end when its window was closed";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << logOf(dir + "/app.log");
  auto endPicture = pf::Image::load(shots + "/02-end.png");
  ASSERT_TRUE(endPicture);
  EXPECT_EQ(differingPixels(menu, *endPicture), 0) << "the window and the headless picture differ";
}

}  // namespace
