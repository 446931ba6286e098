/*
 * Spawns child processes that inherit this process's environment plus extra entries, and reaps
 * them. runSelfWithEnvironment reruns this executable and blocks until it ends. startProgram only
 * launches, leaving the reaping to waitForChild, which polls up to a deadline and gathers the exit
 * status and peak memory.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace kltest {

// /proc/self/exe names the running binary on Linux, so the child is this same test program,
// started with no arguments.
int runSelfWithEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  // These pointers point into env's strings, so env must outlive the posix_spawn call.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  // A waitpid interrupted by a signal is retried, not taken as the child's end.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

int startProgram(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  // argv[0] is the path itself, followed by args.
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

ChildEnd waitForChild(int pid, double seconds) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  ChildEnd end;
  rusage usage{};
  for (;;) {
    int status = 0;
    // With WNOHANG, wait4 returns 0 while the child runs; usage is filled only once the child is
    // reaped.
    pid_t got = wait4(pid, &status, WNOHANG, &usage);
    if (got == pid) {
      end.ended = true;
      end.status = status;
      break;
    }
    // An error other than EINTR, such as an unknown pid, ends the wait with ended still false.
    if (got < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline) {
      // Past the deadline the child is killed and reaped by a blocking wait, so no zombie is left;
      // ended stays false.
      kill(pid, SIGKILL);
      while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      end.status = status;
      break;
    }
    // Polls the child's state; there is no way to wait on it with a deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  end.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // On Linux ru_maxrss is counted in kilobytes, so it is stored as it is.
  end.peakKiB = usage.ru_maxrss;
  return end;
}

}  // namespace kltest
