// AppShutdown: the end of the process, in an order that leaves no thread running under the
// static destructors.
//
// finish() stops taking work (the dispatcher's requests are cancelled silently and wall pages
// being parsed stop between two items), gives the work in flight (statistics and monitor
// uploads, the clock sync, background operations) up to `graceSeconds` to end while it keeps
// the main loop turning, then stops the HTTP client and joins its network thread, after which
// any upload still waiting on a reply ends at once, and writes what the user defaults have not
// written yet. It answers whether every background queue and thread has ended; when not, the
// caller must leave without running static destructors (std::_Exit): whatever was abandoned
// keeps its stored files for the next launch.
//
// Main thread, once, after the main loop has stopped.
#pragma once

namespace AppShutdown {

// How long the end of the process waits for work in flight before abandoning it.
inline constexpr double kGraceSeconds = 2.0;

bool finish(double graceSeconds = kGraceSeconds);

}  // namespace AppShutdown
