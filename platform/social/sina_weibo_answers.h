// More of what the Sina Weibo stand-in answers: answers for one parameter value, scripted
// failures, and the cancelling of a client's answers still on their way. Reset with
// SinaWeiboScript::reset(). Main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/core/result.h"
#include "platform/core/value.h"

namespace pf::social {

class SinaWeiboClient;

struct SinaWeiboAnswers {
  // Looked up before SinaWeiboScript::results, by "path?name=value"
  // ("friendships/friends.json?cursor=50"), each parameter in turn.
  std::map<std::string, Value> results;
  // A failure for a path or a "path?name=value"; found before any result.
  std::map<std::string, Error> failures;

  static SinaWeiboAnswers& shared();
  static void reset();
};

// Drops every answer of this client still on its way: their delegates hear nothing.
void cancelPendingSinaRequests(const SinaWeiboClient& client);
// The count of cancels of this client so far (the stand-in's own bookkeeping).
unsigned sinaCancelGeneration(const SinaWeiboClient& client);

}  // namespace pf::social
