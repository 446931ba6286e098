/*
 * Holds the singleton per-parameter answers; reset swaps in an empty one.
 */
#include "platform/social/sina_weibo_answers.h"

namespace pf::social {

SinaWeiboAnswers& SinaWeiboAnswers::shared() {
  static SinaWeiboAnswers answers;
  return answers;
}

void SinaWeiboAnswers::reset() { shared() = SinaWeiboAnswers(); }

}  // namespace pf::social
