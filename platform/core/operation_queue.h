// Operation queues: work off the main thread, with a limit of concurrent operations.
//
// Any thread may add, cancel and query. Operations start in the order they were added; a queue
// with a limit of 1 (serial) also finishes them in that order. Each queue runs its operations on
// worker threads of its own, started on demand up to the limit and joined when the queue is
// destroyed; destroying a queue cancels what has not started and waits for what is running.
// The main queue runs its operations on the main run loop instead (see run_loop.h).
//
// A cancelled operation that has not started never runs; a running one sees isCancelled() and
// should stop early. An operation that throws is caught and logged; the queue goes on.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pf {

class OperationQueue;

class Operation {
 public:
  void cancel();
  bool isCancelled() const;
  bool isExecuting() const;
  bool isFinished() const;  // ran to the end, or was cancelled before it started
  // Blocks until finished. On the main thread it keeps running the main loop meanwhile, so an
  // operation that hands work to the main thread (onMainSync) cannot deadlock it.
  void waitUntilFinished() const;

  // The operation running on the calling thread, or nullptr.
  static Operation* current();

  ~Operation();
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  friend class OperationQueue;
  struct State;
  explicit Operation(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

class OperationQueue {
 public:
  static constexpr int kDefaultLimit = -1;  // as many as the machine has cores

  explicit OperationQueue(std::string name = {}, int maxConcurrent = kDefaultLimit);
  static std::shared_ptr<OperationQueue> create(std::string name = {}, int maxConcurrent = kDefaultLimit);
  static std::shared_ptr<OperationQueue> createSerial(std::string name = {});
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // Runs operations on the main run loop, one at a time, in order.
  static OperationQueue& mainQueue();
  // A shared concurrent queue for background work.
  static OperationQueue& global();

  std::shared_ptr<Operation> add(std::function<void()> work);
  // The operation is handed its own handle, to check isCancelled() while it runs.
  std::shared_ptr<Operation> add(std::function<void(Operation&)> work);

  void cancelAll();
  // Blocks until every operation added so far has finished or been cancelled. On the main thread
  // it keeps running the main loop meanwhile (see Operation::waitUntilFinished).
  void waitUntilAllDone();

  const std::string& name() const;
  int maxConcurrent() const;
  void setMaxConcurrent(int limit);  // kDefaultLimit for the number of cores
  std::size_t pendingCount() const;  // added, not started, not cancelled
  std::size_t runningCount() const;

 private:
  friend class Operation;
  struct MainTag {};
  explicit OperationQueue(MainTag);
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Runs `work` on the global concurrent queue.
void dispatchGlobal(std::function<void()> work);

}  // namespace pf
