/*
 * Records when a session starts and ends in whole milliseconds, names it after its start, keeps
 * copies of page-view records, and packs all of it with the sent-log count into a dictionary of
 * copies. end does nothing until start has run.
 */
#include "stats/kit/TolvanMobStatSession.h"

#include <cmath>
#include <cstdio>

#include "platform/core/clock.h"

std::shared_ptr<TolvanMobStatSession> TolvanMobStatSession::create() {
  return std::shared_ptr<TolvanMobStatSession>(new TolvanMobStatSession());
}

TolvanMobStatSession::TolvanMobStatSession() : pageViews_(pf::Value::array()) {}

double TolvanMobStatSession::nowMilliseconds() { return std::round(pf::now() * 1000.0); }

void TolvanMobStatSession::start() {
  sStart_ = nowMilliseconds();
  char buf[64];
  // %.0f prints the already rounded value with no fraction: 12345.0 becomes "12345".
  std::snprintf(buf, sizeof buf, "%.0f", sStart_);
  Id_ = buf;
}

void TolvanMobStatSession::end() {
  if (sStart_ < 0) return;
  sEnd_ = nowMilliseconds();
}

void TolvanMobStatSession::addPageView(const pf::Value& record) { pageViews_.push(record.copy()); }

pf::Value TolvanMobStatSession::dictionaryRepresentation() const {
  // Truncation keeps an unset -1 as -1.
  auto whole = [](double ms) { return pf::Value(static_cast<long long>(ms)); };
  return pf::Value::dict({{"s", whole(sStart_)},
                          {"e", whole(sEnd_)},
                          {"i", Id_},
                          {"p", pageViews_.copy()},
                          {"c", static_cast<long long>(logSentCount_)}});
}
