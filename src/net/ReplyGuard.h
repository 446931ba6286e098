// ReplyGuard: which answer belongs to a list screen's current page request. A screen that lets
// go of its pages (a refresh, another city, leaving) calls invalidate() next to its cancel; an
// answer to a page sent before that is stale and is dropped, whatever way it still arrives.
//
//   ReplyGuard pages_{"LISTDATA"};
//   send:      http->requestData_withInfo(self, pages_.stamp(pf::Value::dict({{"url", url}})));
//   let go:    pages_.invalidate(); http->cancleDataRequest(self);
//   answer:    if (pages_.isFor(info)) { if (pages_.isCurrent(info)) pageReplied(info); return; }
//
// Main thread only, like the records it stamps.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "net/RequestInfo.h"
#include "platform/core/value.h"

class ReplyGuard {
 public:
  static constexpr char kGenerationKey[] = "requestGeneration";

  explicit ReplyGuard(RequestCode code) : code_(std::move(code)) {}

  const RequestCode& code() const { return code_; }
  // The record of a new request of this kind: its code and the current generation added.
  RequestInfo stamp(RequestInfo info) const {
    info.set(kRequestInfoCode, code_);
    info.set(kGenerationKey, generation_);
    return info;
  }
  // Every request stamped so far is stale from now on.
  void invalidate() { ++generation_; }
  // The answer is to a request of this kind (current or stale).
  bool isFor(const RequestInfo& info) const { return info.get(kRequestInfoCode).asText() == code_; }
  // The answer is to a request of this kind stamped since the last invalidate().
  bool isCurrent(const RequestInfo& info) const {
    return isFor(info) && info.get(kGenerationKey).isInteger() && info.get(kGenerationKey).asInt() == generation_;
  }

 private:
  RequestCode code_;
  std::int64_t generation_ = 0;
};
