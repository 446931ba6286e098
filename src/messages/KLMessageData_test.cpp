// The comment and visitor parsers of the message store, and the rid helpers of the comment list.
#include <gtest/gtest.h>

#include "app/TestSingletons.h"
#include "messages/KLAttrLabelRef.h"
#include "messages/KLMessageData.h"
#include "model/KLImageReplyEntity.h"
#include "model/VisitorEntity.h"
#include "platform/core/json.h"
#include "tests/support/platform_test.h"

namespace {

class MessageDataTest : public kltest::PlatformTest {
 protected:
  ~MessageDataTest() override { apptest::resetAppSingletons(); }
  static pf::Value json(const std::string& text) { return pf::json::parse(text).value(); }
};

TEST_F(MessageDataTest, CommentsKeepOrderRidsAsTextAndRowSizes) {
  KLAttrLabelRef::installAsRowSizer();
  auto store = KLMessageData::shared();
  auto replies = store->arrayImageReplyEntitysWithDictionary(json(
      R"({"status":0,"return_num":2,"data":[{"rid":"9007199254740993","uid":"5","nick_name":"小鹿","content":"好美[微笑]"},)"
      R"({"rid":"12","uid":"6","nick_name":"阿晴","to_nick_name":"小鹿","content":"谢谢"}]})"));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]->rid, "9007199254740993");
  EXPECT_EQ(replies[0]->content, "小鹿 : 好美[微笑]");
  EXPECT_EQ(replies[1]->content, "阿晴 回复 小鹿: 谢谢");
  EXPECT_EQ(replies[0]->attLabelSize["height"].asReal(), 20) << "one line, lifted to 20";
  EXPECT_EQ(KLMessageData::ridOfLastImageReplyWithArray(replies), std::optional<std::string>("12"));
  EXPECT_EQ(KLMessageData::rowAtImageReplyArray_rid(replies, "9007199254740993"), 0);
  EXPECT_EQ(KLMessageData::rowAtImageReplyArray_rid(replies, "13"), -1);
  EXPECT_FALSE(KLMessageData::ridOfLastImageReplyWithArray({}));
  for (const char* bad : {R"({"status":0})", R"({"data":{}})", "[]"})
    EXPECT_TRUE(store->arrayImageReplyEntitysWithDictionary(json(bad)).empty()) << bad;
}

TEST_F(MessageDataTest, Visitors) {
  auto store = KLMessageData::shared();
  auto visitors = store->arrayImageVisitorWithDictionary(
      json(R"({"data":[{"uid":"7","nick_name":"七七"},{"uid":"8","nick_name":"Kiki"}]})"));
  ASSERT_EQ(visitors.size(), 2u);
  EXPECT_EQ(visitors[1]->nickname, "Kiki");
  EXPECT_TRUE(store->arrayImageVisitorWithDictionary(json("{}")).empty());
}

}  // namespace
