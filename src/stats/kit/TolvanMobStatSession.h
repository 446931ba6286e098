// TolvanMobStatSession: one period of use of the app in the foreground, with the page views
// shown in it. Times are whole milliseconds since 1970 on the platform clock.
//
// Main thread only (the controller owns it). What the log manager stores is the deep copy that
// dictionaryRepresentation() makes on the caller's thread, never the live object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/value.h"

class TolvanMobStatSession {
 public:
  static std::shared_ptr<TolvanMobStatSession> create();

  // sStart = now, Id = sStart as a whole number.
  void start();
  // sEnd = now, only once the session has started.
  void end();
  // Appends a copy of a page-view record ({"n", "d", "ps"}).
  void addPageView(const pf::Value& record);
  // The stored form {"s", "e", "i", "p", "c"}: a deep copy, safe to hand to another thread.
  pf::Value dictionaryRepresentation() const;

  double sStart() const { return sStart_; }
  double sEnd() const { return sEnd_; }
  const std::string& Id() const { return Id_; }
  std::int64_t logSentCount() const { return logSentCount_; }
  void setLogSentCount(std::int64_t count) { logSentCount_ = count; }
  const pf::Value& pageViews() const { return pageViews_; }

  // Now on the platform clock, in whole milliseconds since 1970.
  static double nowMilliseconds();

 protected:
  TolvanMobStatSession();

 private:
  double sStart_ = -1;
  double sEnd_ = -1;
  std::string Id_;
  std::int64_t logSentCount_ = 0;
  pf::Value pageViews_;
};
