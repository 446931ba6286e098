// RecordManage: a stopwatch keyed by record type. A finish sends the elapsed whole milliseconds
// to the performance monitor as an operation record (result 0) and forgets the start.
//
// instance() and releaseRecordManage() may be called from any thread (a lock on the class);
// startRecord/finishRecord belong to the main thread. Times are seconds since 1970.
#pragma once

#include <memory>
#include <string>

#include "platform/core/value.h"

class RecordManage {
 public:
  static std::shared_ptr<RecordManage> instance();
  static void releaseRecordManage();

  // Replaces an earlier start of the same type.
  void startRecord_withType(double startTime, const std::string& type);
  // Nothing without a stored start; the cost is |finish - start| in milliseconds.
  void finishRecord_withType(double finishTime, const std::string& type);

  const pf::Value& recordInfo() const { return recordInfo_; }

 protected:
  RecordManage() = default;

 private:
  pf::Value recordInfo_ = pf::Value::dict();
};
