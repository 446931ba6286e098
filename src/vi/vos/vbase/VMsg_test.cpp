/*
 * Tests the bus with the main thread replaced by a queue that the fixture pumps, so a post and its
 * delivery can be observed apart. Each Recorder appends (tag, id, arg1, arg2) to the shared seen_
 * vector, which records the order in which observers were offered messages.
 */
#include "vi/vos/vbase/VMsg.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "vi/vos/vsi/VInit.h"

using namespace _tolvan_vi;

namespace {

using Seen = std::vector<std::tuple<int, unsigned, unsigned, int>>;

class Recorder : public CVMsgObserver {
 public:
  Recorder(int tag, Seen& seen, int result = 0) : tag_(tag), seen_(seen), result_(result) {}
  int Update(unsigned id, unsigned a1, int a2) override {
    seen_.emplace_back(tag_, id, a1, a2);
    return result_;
  }

 private:
  int tag_;
  Seen& seen_;
  int result_;
};

// The main thread of these tests: a queue the test pumps.
class MessageBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The poster is installed before VInit and cleared after VUnInit, so every post in a test
    // lands in queue_; the mutex is needed because posts come from other threads.
    VMsgSetMainPoster([this](std::function<void()> task) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(task));
    });
    ASSERT_EQ(VInit(), 1);
  }
  void TearDown() override {
    VUnInit();
    VMsgSetMainPoster(nullptr);
  }
  // Releases the mutex before running each task, so a task that posts again can still push onto
  // the queue; tasks added meanwhile are run too, and the returned count includes them.
  int Pump() {
    int n = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return n;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
      ++n;
    }
  }
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  Seen seen_;
};

// Id 20 reaches both observers in the order they were added, while id 21 reaches only the
// all-subscriber.
TEST_F(MessageBus, ObserversByIdAndTheAllSubscription) {
  Recorder all(1, seen_), twenty(2, seen_);
  ASSERT_EQ(VMsgAddObserver(&all, 16), 1);
  ASSERT_EQ(VMsgAddObserver(&twenty, 20), 1);
  EXPECT_TRUE(VMsgDispatch(20, 7, -1));
  EXPECT_TRUE(VMsgDispatch(21, 8, 2));
  EXPECT_FALSE(VMsgDispatch(16, 0, 0));  // ids up to 16 are never dispatched
  EXPECT_EQ(seen_, (Seen{{1, 20, 7, -1}, {2, 20, 7, -1}, {1, 21, 8, 2}}));
  EXPECT_EQ(VMsgRemoveObserver(&all, 16), 1);
  EXPECT_FALSE(VMsgDispatch(21, 0, 0));  // no matching observer
}

TEST_F(MessageBus, AConsumingObserverStopsTheWalk) {
  Recorder first(1, seen_, 1), second(2, seen_);
  VMsgAddObserver(&first, 30);
  VMsgAddObserver(&second, 30);
  EXPECT_TRUE(VMsgDispatch(30, 0, 0));
  EXPECT_EQ(seen_, (Seen{{1, 30, 0, 0}}));
}

TEST_F(MessageBus, PostsFromAnyThreadReachTheMainThreadOnly) {
  Recorder all(1, seen_);
  VMsgAddObserver(&all, 16);
  // Both posts are queued, so Pump runs two tasks, but id 12 is at most kVMsgAll and onUserCommand
  // drops it.
  std::thread poster([] {
    EXPECT_TRUE(VMsgPost(40, 1, 2));
    EXPECT_TRUE(VMsgPost(12, 3, 4));  // carried over, dropped on arrival
  });
  poster.join();
  EXPECT_TRUE(seen_.empty());  // nothing runs until the main thread pumps
  EXPECT_EQ(Pump(), 2);
  EXPECT_EQ(seen_, (Seen{{1, 40, 1, 2}}));
}

TEST_F(MessageBus, AbsentAfterTheLastShutDown) {
  Recorder all(1, seen_);
  VMsgAddObserver(&all, 16);
  EXPECT_TRUE(VMsgPost(50, 0, 0));
  VUnInit();
  EXPECT_EQ(Pump(), 1);  // the message arrives after shut-down and is dropped
  EXPECT_TRUE(seen_.empty());
  EXPECT_FALSE(VMsgDispatch(50, 0, 0));
  EXPECT_FALSE(VMsgPost(50, 0, 0));
  EXPECT_EQ(VMsgAddObserver(&all, 16), 0);
  ASSERT_EQ(VInit(), 1);  // TearDown's VUnInit
}

}  // namespace
