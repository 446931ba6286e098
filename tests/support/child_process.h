// Runs this test program again as a child process, with extra environment entries that tell it
// what to do (a crash test's child picks them up in a static initialiser before main()).
// Any thread; blocks until the child ends.
#pragma once

#include <string>
#include <vector>

namespace kltest {

// Returns the child's wait status, or -1 when it could not be started.
int runSelfWithEnvironment(const std::vector<std::string>& extra);

}  // namespace kltest
