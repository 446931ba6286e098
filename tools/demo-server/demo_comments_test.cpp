/*
 * Drives the comment scripts and the picture detail through demo::serve on the demo's data root,
 * the way the app calls them. It checks that posted comments are answered, listed first on the
 * first page, counted in the detail and forgotten on delete. Each test starts and ends with
 * resetComments because posted comments live in process-wide memory and would otherwise carry over
 * between tests.
 */
#include "tools/demo-server/demo_comments.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/core/json.h"
#include "platform/core/value.h"
#include "tools/demo-server/demo_server.h"

namespace {

// The comment scripts as the app calls them, on the demo's own data.
class DemoCommentsTest : public ::testing::Test {
 protected:
  void SetUp() override { demo::resetComments(); }
  void TearDown() override { demo::resetComments(); }

  // Builds a POST to the reply script with the params both set as parsed params and spelled into
  // the target. The multimap walks keys in order, so the first-page call's target ends in
  // "?mid=3001&reqno=20&startid=-1&uid=10001&". Values go in unencoded. A body that does not parse
  // fails the test and yields an empty Value.
  pf::Value call(const std::string& script, const std::multimap<std::string, std::string>& params) {
    httplib::Request req;
    req.method = "POST";
    req.path = "/photos/LOGIC/reply/" + script;
    req.target = req.path + "?";
    for (const auto& [key, value] : params) req.target += key + "=" + value + "&";
    req.params = params;
    httplib::Response res;
    demo::serve(KL_DEMO_ROOT, req, res);
    auto parsed = pf::json::parse(res.body);
    EXPECT_TRUE(parsed.ok()) << script << ": " << res.body;
    return parsed.ok() ? parsed.value() : pf::Value();
  }
  // The picture's detail, as the detail page asks for it.
  pf::Value detail(const std::string& mid) {
    httplib::Request req;
    req.method = "GET";
    req.path = "/photos/LOGIC/message/get_detail.php";
    req.target = req.path + "?mid=" + mid + "&uid=10001";
    req.params = {{"mid", mid}, {"uid", "10001"}};
    httplib::Response res;
    demo::serve(KL_DEMO_ROOT, req, res);
    auto parsed = pf::json::parse(res.body);
    EXPECT_TRUE(parsed.ok()) << res.body;
    return parsed.ok() ? parsed.value() : pf::Value();
  }
  // startid -1 selects the first page, the only page that posted comments join.
  pf::Value firstPage(const std::string& mid) {
    return call("get.php", {{"mid", mid}, {"uid", "10001"}, {"startid", "-1"}, {"reqno", "20"}});
  }
};

// "nice photo" posted is "nice photo" answered and listed, newest first above the canned
// comments of that picture only, an answer names whom it answers, and a delete takes it away.
TEST_F(DemoCommentsTest, WhatIsPostedIsWhatIsAnsweredAndListed) {
  // The canned first page holds 20 rows, and its first rid is the newest canned comment, the mark
  // the posted rows are checked against.
  const pf::Value canned = firstPage("3001");
  ASSERT_EQ(canned["data"].size(), 20u);
  const std::string newestCanned = canned["data"][std::size_t{0}]["rid"].asText();

  auto sent = call("add.php", {{"mid", "3001"}, {"uid", "10001"}, {"content", "nice photo"}, {"touid", ""}, {"torid", ""}});
  ASSERT_EQ(sent["status"].asInt(), 0);
  EXPECT_EQ(sent["data"]["content"].asText(), "nice photo");
  EXPECT_EQ(sent["data"]["nick_name"].asText(), "小茉");
  EXPECT_EQ(sent["data"]["uid"].asText(), "10001");
  EXPECT_EQ(sent["data"]["mid"].asText(), "3001");
  EXPECT_EQ(sent["data"]["to_nick_name"].asText(), "");
  EXPECT_EQ(sent["data"]["create_time"].asText().size(), 19u) << "yyyy-MM-dd HH:mm:ss";
  EXPECT_GT(std::stoll(sent["data"]["rid"].asText()), std::stoll(newestCanned));

  // An answer to a canned comment (989999 is 阿晴's).
  auto answer = call("add.php", {{"mid", "3001"}, {"uid", "10001"}, {"content", "谢谢[微笑]"}, {"touid", "201"},
                                 {"torid", "989999"}});
  EXPECT_EQ(answer["data"]["content"].asText(), "谢谢[微笑]");
  EXPECT_EQ(answer["data"]["to_nick_name"].asText(), "阿晴");

  // With two posted, 20 canned plus 2 gives 22 rows: the answer (newest) at 0, the first post at
  // 1, and the canned rows shifted down to start at 2.
  auto page = firstPage("3001");
  ASSERT_EQ(page["data"].size(), 22u);
  EXPECT_EQ(page["return_num"].asText(), "22");
  EXPECT_EQ(page["data"][std::size_t{0}]["rid"].asText(), answer["data"]["rid"].asText());
  EXPECT_EQ(page["data"][1]["content"].asText(), "nice photo");
  EXPECT_EQ(page["data"][2]["rid"].asText(), newestCanned);
  EXPECT_EQ(firstPage("3002")["data"].size(), 20u) << "another picture keeps its own comments";
  // The second page starts after the last canned row of the first page, and posts leave it
  // unchanged.
  auto second = call("get.php", {{"mid", "3001"}, {"startid", canned["data"][19]["rid"].asText()}, {"reqno", "20"}});
  EXPECT_EQ(second["data"].size(), 20u) << "later pages as before";

  const pf::Value counted = detail("3001");
  EXPECT_EQ(counted["reply_count"].asText(), "62") << "60 canned and the two posted";
  EXPECT_EQ(counted["owner_uid"].asText(), "200") << "the rest of the detail as canned";
  EXPECT_EQ(detail("3002")["reply_count"].asText(), "60") << "another picture counts its own";

  // Deleting the first post leaves 21 rows and a count of 61, with the newest canned row back at
  // index 1 behind the answer that remains.
  auto gone = call("delete.php", {{"uid", "10001"}, {"mid", "3001"}, {"rid", sent["data"]["rid"].asText()}});
  EXPECT_EQ(gone["status"].asInt(), 0);
  page = firstPage("3001");
  ASSERT_EQ(page["data"].size(), 21u);
  EXPECT_EQ(detail("3001")["reply_count"].asText(), "61");
  EXPECT_EQ(page["data"][1]["rid"].asText(), newestCanned);
  EXPECT_EQ(call("delete.php", {{"uid", "10001"}, {"mid", "3001"}, {"rid", newestCanned}})["status"].asInt(), 0)
      << "a canned comment answers as before";
  EXPECT_EQ(call("add.php", {{"mid", "3001"}, {"uid", "10001"}, {"content", ""}})["status"].asInt(), -1);
}

}  // namespace
