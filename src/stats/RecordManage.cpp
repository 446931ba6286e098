/*
 * Keeps one process-wide RecordManage behind a class-wide mutex and times typed operations. A
 * start stores its time in a dictionary keyed by type. A finish turns the gap into milliseconds,
 * reports it to PVCMonitorManager with result 0, and removes the key.
 */
#include "stats/RecordManage.h"

#include <cmath>
#include <mutex>

#include "stats/PVCMonitorManager.h"

namespace {

std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<RecordManage>& shared() {
  static std::shared_ptr<RecordManage> instance;
  return instance;
}

}  // namespace

std::shared_ptr<RecordManage> RecordManage::instance() {
  std::lock_guard lock(classMutex());
  auto& s = shared();
  if (!s) s.reset(new RecordManage());
  return s;
}

void RecordManage::releaseRecordManage() {
  // gone is declared before the lock_guard, so it is destroyed after the lock is released and the
  // old instance's destructor runs outside the mutex.
  std::shared_ptr<RecordManage> gone;
  std::lock_guard lock(classMutex());
  gone.swap(shared());
}

void RecordManage::startRecord_withType(double startTime, const std::string& type) {
  if (type.empty()) return;
  recordInfo_.set(type, startTime);
}

void RecordManage::finishRecord_withType(double finishTime, const std::string& type) {
  if (type.empty() || !recordInfo_.has(type)) return;
  double start = recordInfo_.get(type).asReal();
  // For example, a start at 100.25 and a finish at 100.5 give 250; fabs makes a finish earlier
  // than the start give the same positive cost.
  PVCMonitorManager::sharedInstance()->sendOperationLog_timeCost_result(type, std::fabs(finishTime - start) * 1000, 0);
  recordInfo_.remove(type);
}
