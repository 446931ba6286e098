#include "app/AppShutdown.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "net/HTTPConnection.h"
#include "net/UTCSync.h"
#include "platform/core/clock.h"
#include "platform/core/operation_queue.h"
#include "platform/core/run_loop.h"
#include "platform/core/user_defaults.h"
#include "platform/net/http_client.h"
#include "stats/PVCMonitorManager.h"
#include "stats/kit/TolvanMobStatLogManager.h"

namespace {

// Waits for the background queues on a thread of its own, so the main loop can keep turning (an
// operation may hand work to the main thread and wait for it) and the wait can be given up.
class IdleWatch {
 public:
  IdleWatch() : done_(std::make_shared<std::atomic<bool>>(false)) {
    thread_ = std::thread([done = done_] {
      pf::OperationQueue::global().waitUntilAllDone();
      PVCMonitorManager::sharedInstance()->waitUntilIdle();
      TolvanMobStatLogManager::sharedManager()->waitUntilIdle();
      UTCSync::instance()->waitForSyncs(1e7);
      done->store(true);
      pf::wakeMain();  // the main loop waits on idle()
    });
  }
  ~IdleWatch() {
    // A watch that never saw the end is left behind; the process leaves without static
    // destructors in that case.
    if (done_->load()) thread_.join();
    else thread_.detach();
  }
  bool idle() const { return done_->load(); }
  bool waitUntil(double deadline) {
    double left = deadline - pf::monotonicNow();
    if (left > 0) pf::RunLoop::main().runUntil([this] { return idle(); }, left);
    return idle();
  }

 private:
  std::shared_ptr<std::atomic<bool>> done_;
  std::thread thread_;
};

}  // namespace

namespace AppShutdown {

bool finish(double graceSeconds) {
  double deadline = pf::monotonicNow() + graceSeconds;
  // No screen waits for an answer any more.
  HTTPConnection::releaseSingleton();
  // Wall pages being parsed stop between two items; nothing waiting in the queue starts.
  pf::OperationQueue::global().cancelAll();

  IdleWatch watch;
  watch.waitUntil(deadline);
  // Whatever still waits on the network ends now: a server that trickles its reply does not
  // hold the process. Callbacks running on the network thread are short (no parsing there).
  pf::net::HttpClient::shared()->shutdown();
  // The uploads that were cut off fail at once and keep their logs; a moment for that.
  bool idle = watch.waitUntil(std::max(deadline, pf::monotonicNow() + 0.5));
  // Last, after whatever the work in flight stored, and before a caller that leaves with
  // std::_Exit skips the exit handlers.
  (void)pf::UserDefaults::standard().synchronize();
  return idle;
}

}  // namespace AppShutdown
