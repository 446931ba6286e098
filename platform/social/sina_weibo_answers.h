// More of what the Sina Weibo stand-in answers: answers and failures for one parameter value,
// looked up before SinaWeiboScript's. Reset with SinaWeiboScript::reset(). Main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/core/result.h"
#include "platform/core/value.h"

namespace pf::social {

struct SinaWeiboAnswers {
  // Looked up before SinaWeiboScript::results, by "path?name=value"
  // ("friendships/friends.json?cursor=50"), each parameter in turn.
  std::map<std::string, Value> results;
  // A failure for a path or a "path?name=value"; found before any result.
  std::map<std::string, Error> failures;

  static SinaWeiboAnswers& shared();
  static void reset();
};


}  // namespace pf::social
