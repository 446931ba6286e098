/*
 * Fills the shared Sina Weibo answer table with canned replies. There are two friend pages of
 * eight users each: cursor 0 points on to cursor 8, and cursor 8 ends the list with next_cursor 0.
 * A reply to a status post is added as well. friends() builds each page's users from a running
 * index, so the second page continues the numbering of the first.
 */
#include "profile/InviteDemo.h"

#include <string>

#include "platform/core/value.h"
#include "platform/social/sina_weibo_answers.h"

namespace {

pf::Value friends(int first, int count) {
  static const char* names[] = {"微博小暖", "微博阿杰", "微博糖果", "微博大熊", "微博木木", "微博星星", "微博小白", "微博橙子"};
  auto users = pf::Value::array();
  for (int i = 0; i < count; ++i) {
    // Numbering from first keeps ids distinct across pages: friends(8, 8) yields idstr 1900000108
    // to 1900000115. n % 8 wraps the name list, so n = 9 reuses the second name with the suffix 9.
    const int n = first + i;
    users.push(pf::Value::dict({{"idstr", std::to_string(1900000100 + n)},
                                {"screen_name", std::string(names[n % 8]) + std::to_string(n)},
                                {"profile_image_url", "http://img.kalimora.example/u=100" + std::to_string(1 + n % 3)},
                                {"description", "来自新浪微博"}}));
  }
  return users;
}

}  // namespace

void scriptInviteStandInsForDemo() {
  auto& answers = pf::social::SinaWeiboAnswers::shared();
  answers.results["friendships/friends.json?cursor=0"] =
      pf::Value::dict({{"total_number", 16}, {"next_cursor", 8}, {"users", friends(0, 8)}});
  answers.results["friendships/friends.json?cursor=8"] =
      pf::Value::dict({{"total_number", 16}, {"next_cursor", 0}, {"users", friends(8, 8)}});
  answers.results["statuses/update.json"] = pf::Value::dict({{"id", 3500000000000002LL}, {"text", "ok"}});
}
