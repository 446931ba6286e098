#include "platform/social/sina_weibo_answers.h"

#include <unordered_map>

namespace pf::social {

namespace {
std::unordered_map<const SinaWeiboClient*, unsigned>& generations() {
  static std::unordered_map<const SinaWeiboClient*, unsigned> map;
  return map;
}
}  // namespace

SinaWeiboAnswers& SinaWeiboAnswers::shared() {
  static SinaWeiboAnswers answers;
  return answers;
}

void SinaWeiboAnswers::reset() { shared() = SinaWeiboAnswers(); }

void cancelPendingSinaRequests(const SinaWeiboClient& client) { ++generations()[&client]; }

unsigned sinaCancelGeneration(const SinaWeiboClient& client) {
  auto it = generations().find(&client);
  return it == generations().end() ? 0 : it->second;
}

}  // namespace pf::social
