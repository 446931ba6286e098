/*
 * Runs the main run loop until the network is quiet or a deadline passes. Quiet means no operation
 * on the listed dispatcher queues, no post operation, nothing pending or running on the global
 * operation queue, and no UTC sync outstanding. Answers drained from the loop may send new
 * requests, so the check repeats until a drain runs nothing.
 */
#include "net/NetworkIdle.h"

#include <chrono>

#include "net/HTTPConnection.h"
#include "net/UTCSync.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/net/request_queue.h"

namespace {

bool busy(const HTTPConnection& http) {
  for (const auto* q : {&http.COMMONQueue(), &http.DataQueue(), &http.DownloadQueue(), &http.PHOTOQueue(),
                        &http.UploadQueue(), &http.AlipayQueue(), &http.LiveRoomQueue(), &http.UploadLogQueue()})
    if ((*q)->operationCount() != 0) return true;
  if (!http.postOperations().empty()) return true;
  // Wall pages are parsed there once their transfer has ended.
  auto& background = pf::OperationQueue::global();
  if (background.pendingCount() != 0 || background.runningCount() != 0) return true;
  // The zero argument asks without waiting; a false answer counts as busy.
  return !UTCSync::instance()->waitForSyncs(0);
}

}  // namespace

bool waitUntilNetworkIdle(double seconds, const std::function<bool()>& stop) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto http = HTTPConnection::sharedInstance();
  auto& loop = pf::RunLoop::main();
  for (;;) {
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    // A deadline already past is clamped to zero, so the loop still gets one check.
    loop.runUntil([&] { return (stop && stop()) || !busy(*http); }, left > 0 ? left : 0);
    if (stop && stop()) return false;
    // The answers the tasks handed back, and whatever those posted in turn.
    bool ran = false;
    while (loop.runOnce()) ran = true;
    // Idle only when the drain ran nothing and the check still finds nothing. A drained answer may
    // have started another request, so the loop goes around again.
    if (!ran && !busy(*http)) return true;
    if (Clock::now() >= deadline) return false;
  }
}
