// Launch to the first wall row, beside one plain fetch of the same wall reply.
//
// Both sides are whole processes against the demo server on loopback, run as interleaved pairs
// (the order alternates) so that the machine's load falls on both alike:
//  - the app: the release `kalimora --tour` with a signed-in app home (a copy of one where the
//    tour signed the demo user in, its caches left out, so the comment lines and pictures are
//    drawn and fetched anew), from fork until its debug line "first wall row laid out" reaches the
//    pipe; the app is then stopped with SIGTERM, outside the timing.
//  - the fetch: `curl` POSTing the wall's URL as the app does, from fork until it exits.
// Process against process: each side pays an exec, its libraries and a loopback connection, so
// the ratio is the app's own work. The app is spawned, not built in-process, because what is
// measured is the binary people run, with its start-up and its static state.
//
// The first home tab is the server's choice, read from the set-up reply that the app fetches on
// a thread while it builds its screens: a launch whose set-up reply came late opens the rank tab,
// and the tour reaches the wall only later by a tap. Such a launch is not this road: it is run
// again (at most kTries times) and counted in "late_setup". On a loaded machine the set-up can
// lose every time; the round is then launched as a tap on a notification naming the hall tab
// (which sets the first tab and builds the root screen once more), counted in "hall_by_push", so
// the road is still measured rather than given up.
//
// Counters: app_ms (fork to first row), launch_ms (the app's own figure: launch began to first
// row), start_ms (their difference: exec, libraries, static set-up, main), fetch_ms (curl),
// ratio = app_ms / fetch_ms, the goal being at most 3. Figures and how they were taken:
// docs/performance.md.
//
// KL_BENCH_OTHER_APP=PATH adds a second build of the app to every round (the three sides in a
// rotating order), reported as other_app_ms, other_launch_ms, other_start_ms and other_ratio:
// two builds compared under the same load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTries = 5;
constexpr double kAppDeadline = 20;  // seconds for one launch to show its first row

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's stdout, or -1
  int err = -1;  // the child's stderr, or -1
};

// Spawns `argv` with `env` added to this process's environment (proxies left out: every request
// stays on loopback). Pipes the child's stdout and stderr when asked; otherwise they go to
// /dev/null.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool pipes) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    std::string name = v.substr(0, v.find('='));
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "http_proxy" || lower == "https_proxy" || lower == "all_proxy" || lower == "kl_log_level") continue;
    envText.push_back(v);
  }
  envText.insert(envText.end(), env.begin(), env.end());
  std::vector<char*> envp, args;
  for (auto& v : envText) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (pipes) {
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  Child c;
  int rc = posix_spawn(&c.pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (pipes) {
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    c.out = outPipe[0];
    c.err = errPipe[0];
  }
  if (rc != 0) {
    c.pid = -1;
    if (c.out >= 0) ::close(c.out);
    if (c.err >= 0) ::close(c.err);
    c.out = c.err = -1;
  }
  return c;
}

int reap(Child& c) {
  int status = 0;
  if (c.pid > 0) ::waitpid(c.pid, &status, 0);
  if (c.out >= 0) ::close(c.out);
  if (c.err >= 0) ::close(c.err);
  c = Child{};
  return status;
}

// The demo server on a free port of 127.0.0.1, for the whole program.
struct DemoServer {
  Child child;
  int port = 0;

  DemoServer() {
    child = spawn({KL_DEMO_SERVER, "--port", "0", "--quiet", "--root", KL_DEMO_ROOT}, {}, true);
    if (child.pid <= 0) return;
    std::string text;
    auto start = Clock::now();
    while (port == 0 && msSince(start) < 10000) {
      pollfd p{child.out, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(child.out, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      auto at = text.find("KALIMORA_HOSTS=*=127.0.0.1:");
      if (at != std::string::npos && text.find('\n', at) != std::string::npos)
        port = std::atoi(text.c_str() + at + std::string("KALIMORA_HOSTS=*=127.0.0.1:").size());
    }
  }
  ~DemoServer() {
    if (child.pid > 0) ::kill(child.pid, SIGTERM);
    reap(child);
  }
};

DemoServer& demo() {
  static DemoServer* d = new DemoServer;  // stopped by atexit below, after the benchmarks
  static bool once = [] { return std::atexit([] { delete d; }) == 0; }();
  (void)once;
  return *d;
}

struct AppRun {
  double forkToRow = 0;    // ms
  double launchToRow = 0;  // ms, the app's own figure
  bool onLaunch = false;   // the row came from the launch, not from the tour's later tap
  bool ok = false;
};

// Reads the child's stdout until `text` appears or `seconds` pass; true when it appeared.
bool waitForOutput(Child& c, const std::string& text, double seconds) {
  std::string out;
  auto start = Clock::now();
  while (msSince(start) < seconds * 1000) {
    pollfd p{c.out, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(c.out, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.find(text) != std::string::npos) return true;
  }
  return false;
}

// Stops a child and drains its pipes so that it never blocks on a full one while it ends.
void stop(Child& app) {
  ::kill(app.pid, SIGTERM);
  int fds[2] = {app.err, app.out};
  auto drainStart = Clock::now();
  while ((fds[0] >= 0 || fds[1] >= 0) && msSince(drainStart) < 10000) {
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (::poll(p, 2, 200) <= 0) continue;
    char buf[4096];
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0 && (p[i].revents & (POLLIN | POLLHUP | POLLERR)) && ::read(fds[i], buf, sizeof buf) <= 0)
        fds[i] = -1;
  }
  reap(app);
}

std::string hostsEnv() { return "KALIMORA_HOSTS=*=127.0.0.1:" + std::to_string(demo().port); }

// A home where the demo user is signed in, made once: the tour signs in on a fresh home (the
// sign-in road is not what is timed), and is stopped at its wall step, after the sign-in.
const fs::path& signedInHome() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("bench_launch.signed." + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    Child app = spawn({KL_APP, "--home", d.string(), "--tour"}, {hostsEnv()}, true);
    bool ok = app.pid > 0 && waitForOutput(app, " wall: ", kAppDeadline);
    if (app.pid > 0) stop(app);
    if (!ok) fs::remove_all(d);
    static bool once = std::atexit([] { fs::remove_all(signedInHome()); }) == 0;
    (void)once;
    return d;
  }();
  return dir;
}

// One app launch with a copy of the signed-in home, until its first wall row; then SIGTERM and
// wait (untimed).
AppRun runApp(const std::string& binary, const fs::path& home, bool hallByPush = false) {
  fs::remove_all(home);
  fs::copy(signedInHome(), home, fs::copy_options::recursive);
  fs::remove_all(home / "library" / "Caches");
  fs::remove_all(home / "tmp");
  AppRun run;
  auto start = Clock::now();
  std::vector<std::string> args{binary, "--home", home.string(), "--tour"};
  if (hallByPush) args.insert(args.end(), {"--push", R"({"ext":{"op":"0","pid":"3"}})"});
  Child app = spawn(args, {"KL_LOG_LEVEL=debug", hostsEnv()}, true);
  if (app.pid <= 0) return run;
  std::string err, out;
  bool stepSeen = false;  // the tour's first step is printed once launch has settled
  bool logEnded = false;
  const std::string kLine = "first wall row laid out ";
  // Reads what the log holds now (all of it when `all`); true once the row's line is in.
  auto readLog = [&](bool all) {
    char buf[4096];
    do {
      pollfd p{app.err, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) break;
      ssize_t n = ::read(app.err, buf, sizeof buf);
      if (n <= 0) {
        logEnded = true;
        break;
      }
      err.append(buf, static_cast<std::size_t>(n));
    } while (all);
    auto at = err.find(kLine);
    if (at == std::string::npos || err.find('\n', at) == std::string::npos) return false;
    run.forkToRow = msSince(start);
    run.launchToRow = std::atof(err.c_str() + at + kLine.size());
    run.onLaunch = !stepSeen;
    run.ok = true;
    return true;
  };
  while (!logEnded && msSince(start) < kAppDeadline * 1000) {
    pollfd p[2] = {{app.err, POLLIN, 0}, {app.out, POLLIN, 0}};
    if (::poll(p, 2, 200) <= 0) continue;
    if ((p[0].revents & (POLLIN | POLLHUP)) && readLog(false)) break;
    if (p[1].revents & (POLLIN | POLLHUP)) {
      char buf[4096];
      ssize_t n = ::read(app.out, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<std::size_t>(n));
      // A loaded reader falls behind the log: whatever the app logged before its first step is
      // already in the pipe, so the log is read to its end before the step counts.
      if (!stepSeen && out.find("1. launch:") != std::string::npos) {
        if (readLog(true)) break;
        stepSeen = true;
      }
    }
  }
  stop(app);
  return run;
}

// One plain fetch of the wall reply: the app's wall request (POST, same path and query, its
// token field), by curl in its own process.
std::optional<double> runFetch() {
  std::string url = "http://127.0.0.1:" + std::to_string(demo().port) +
                    "/photos/LOGIC/message/get_wall.php?reqtype=common&uid=-1&startid=-1&lastid=-1&reqno=20";
  auto start = Clock::now();
  Child curl = spawn({KL_CURL, "-sf", "-o", "/dev/null", "-H", "Host: app.kalimora.example", "--data", "token=demo-token",
                      url},
                     {}, false);
  if (curl.pid <= 0) return std::nullopt;
  int status = reap(curl);
  double ms = msSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ms;
}

void BM_LaunchToFirstWallRow(benchmark::State& state) {
  if (std::string(KL_CURL).empty()) {
    state.SkipWithError("no curl program was found when this was built");
    return;
  }
  if (demo().port <= 0) {
    state.SkipWithError("the demo server did not start");
    return;
  }
  if (!fs::exists(signedInHome())) {
    state.SkipWithError("the demo user could not be signed in");
    return;
  }
  fs::path home = fs::temp_directory_path() / ("bench_launch." + std::to_string(::getpid()));
  const char* otherEnv = std::getenv("KL_BENCH_OTHER_APP");
  const std::string other = otherEnv ? otherEnv : "";
  struct Sums {
    double app = 0, launch = 0;
  } mine, theirs;
  double fetch = 0;
  int late = 0, byPush = 0, pairs = 0;
  // Counted across repetitions too: with --benchmark_min_time=0 each repetition is one round.
  static int round = 0;
  // One launch of `binary` until a row shown on launch, retried when the set-up came late.
  auto launchOnce = [&](const std::string& binary) {
    AppRun run;
    for (int t = 0; t < kTries; ++t) {
      run = runApp(binary, home);
      if (!run.ok || run.onLaunch) return run;
      ++late;
    }
    ++byPush;
    return runApp(binary, home, true);
  };
  for (auto _ : state) {
    // Interleaved: the sides take turns at going first (the app, the other build, the fetch).
    const int sides = other.empty() ? 2 : 3;
    std::optional<double> f;
    AppRun run, otherRun;
    for (int k = 0; k < sides; ++k) {
      const int side = (round + k) % sides;
      if (side == 0) run = launchOnce(KL_APP);
      if (side == 1) f = runFetch();
      if (side == 2) otherRun = launchOnce(other);
    }
    const char* failure = nullptr;
    if (!f) failure = "curl did not fetch the wall reply";
    else if (!run.ok) failure = "the app showed no wall row";
    else if (!run.onLaunch) failure = "the hall did not open first, even named by a notification";
    else if (!other.empty() && !(otherRun.ok && otherRun.onLaunch)) failure = "the other build showed no row on launch";
    if (failure) {
      state.SkipWithError(failure);
      break;
    }
    state.SetIterationTime(run.forkToRow / 1000.0);
    mine.app += run.forkToRow;
    mine.launch += run.launchToRow;
    theirs.app += otherRun.forkToRow;
    theirs.launch += otherRun.launchToRow;
    fetch += *f;
    ++pairs;
    ++round;
  }
  fs::remove_all(home);
  if (pairs == 0) return;
  state.counters["app_ms"] = mine.app / pairs;
  state.counters["launch_ms"] = mine.launch / pairs;
  state.counters["start_ms"] = (mine.app - mine.launch) / pairs;
  state.counters["fetch_ms"] = fetch / pairs;
  state.counters["ratio"] = mine.app / fetch;
  state.counters["late_setup"] = late;
  state.counters["hall_by_push"] = byPush;
  if (!other.empty()) {
    state.counters["other_app_ms"] = theirs.app / pairs;
    state.counters["other_launch_ms"] = theirs.launch / pairs;
    state.counters["other_start_ms"] = (theirs.app - theirs.launch) / pairs;
    state.counters["other_ratio"] = theirs.app / fetch;
  }
}
BENCHMARK(BM_LaunchToFirstWallRow)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
