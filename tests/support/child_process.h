// Runs this test program again as a child process, with extra environment entries that tell it
// what to do (a crash test's child picks them up in a static initialiser before main()).
// Any thread; blocks until the child ends.
#pragma once

#include <string>
#include <vector>

namespace kltest {

// Returns the child's wait status, or -1 when it could not be started.
int runSelfWithEnvironment(const std::vector<std::string>& extra);

// Starts a program with arguments, with this process's environment plus `extra`; the process
// id, or -1. The caller must reap it with waitForChild.
int startProgram(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& extra);

struct ChildEnd {
  bool ended = false;     // false: still running at the deadline (it is then killed and reaped)
  int status = 0;         // wait status
  double seconds = 0;     // from the call to the end
  long peakKiB = 0;       // the child's peak resident memory
};
// Waits up to `seconds` for the child to end, then kills it.
ChildEnd waitForChild(int pid, double seconds);

}  // namespace kltest
