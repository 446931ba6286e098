// waitUntilNetworkIdle: runs the main loop until the app's network is quiet: no request on any of
// the dispatcher's nine queues, no set-up call running, no wall page being parsed on the global
// operation queue, and no answer left waiting on the main loop (an answer may send the next request, so this repeats until nothing moves). Used by the
// tests and by the app's tour alike. Main thread only.
#pragma once

#include <functional>

// Whether quiet was reached within `seconds`. `stop` (optional) ends the wait early (false).
bool waitUntilNetworkIdle(double seconds = 10, const std::function<bool()>& stop = {});
