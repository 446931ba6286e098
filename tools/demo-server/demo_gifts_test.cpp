/*
 * Calls serveGifts directly with the params filled in and checks the rose count-down and the
 * order-and-notify round trip. State is reset around each test because it lives for the whole
 * process.
 */
#include "tools/demo-server/demo_gifts.h"

#include <gtest/gtest.h>

#include "platform/core/json.h"
#include "platform/core/value.h"

namespace {

class DemoGiftsTest : public ::testing::Test {
 protected:
  void SetUp() override { demo::resetGifts(); }
  void TearDown() override { demo::resetGifts(); }

  pf::Value call(const std::string& script, std::multimap<std::string, std::string> params) {
    httplib::Request req;
    req.method = "POST";
    req.path = "/photos/LOGIC/" + script;
    req.target = req.path + "?x=1";
    req.params = std::move(params);
    httplib::Response res;
    EXPECT_TRUE(demo::serveGifts(req, res)) << script;
    auto parsed = pf::json::parse(res.body);
    return parsed.ok() ? parsed.value() : pf::Value();
  }
};

TEST_F(DemoGiftsTest, RosesCountDownAndNoMoreThanAreLeftAreGiven) {
  EXPECT_EQ(call("gift/get_remain.php", {{"type", "rose"}, {"uid", "10001"}})["remain"].asText(), "5");
  EXPECT_EQ(call("gift/add.php", {{"uid", "10001"}, {"tuid", "201"}, {"num", "2"}})["status"].asInt(), 0);
  EXPECT_EQ(call("gift/get_remain.php", {{"uid", "10001"}})["remain"].asText(), "3");
  EXPECT_EQ(call("gift/get_remain.php", {{"uid", "10002"}})["remain"].asText(), "5") << "each user their own";
  // With 3 left, 4 is too many, 0 is below 1 and "x" is no number. Each is refused without
  // spending anything, so 3 can still be given afterward.
  for (const char* num : {"4", "0", "x"})
    EXPECT_EQ(call("gift/add.php", {{"uid", "10001"}, {"tuid", "201"}, {"num", num}})["status"].asInt(), -1) << num;
  EXPECT_EQ(call("gift/add.php", {{"uid", "10001"}, {"tuid", "201"}, {"num", "3"}})["status"].asInt(), 0);
  EXPECT_EQ(call("gift/get_remain.php", {{"uid", "10001"}})["remain"].asText(), "0");
}

TEST_F(DemoGiftsTest, OnlyARememberedOrderReportedPaidOnceIsConfirmed) {
  auto price = call("trade/get_pinfo.php", {{"type", "diamond"}, {"uid", "10001"}});
  EXPECT_EQ(price["price"].asText(), "6");
  EXPECT_GT(price["num"].size(), 1u);
  auto order = call("trade/order.php", {{"uid", "10001"}, {"tuid", "201"}, {"type", "diamond"}, {"num", "66"}});
  ASSERT_EQ(order["status"].asInt(), 0);
  const std::string data = order["data"].asText();
  EXPECT_EQ(data.find('"'), std::string::npos) << "URL-encoded";
  // The order string is percent-encoded, so out_trade_no=" appears as out_trade_no%3D%22, which is
  // 18 characters. The trade number runs from there to the next %22.
  const auto at = data.find("out_trade_no%3D%22");
  ASSERT_NE(at, std::string::npos);
  const std::string rest = data.substr(at + 18);
  const std::string trade = rest.substr(0, rest.find("%22"));
  EXPECT_NE(data.find("396.00"), std::string::npos) << "66 x 6";
  EXPECT_FALSE(order["sign"].asText().empty());

  EXPECT_EQ(call("trade/app_notify.php", {{"trade_no", trade}, {"status", "-1"}})["status"].asInt(), -1);
  // KL1 was never issued, so even a paid status is refused.
  EXPECT_EQ(call("trade/app_notify.php", {{"trade_no", "KL1"}, {"status", "1"}})["status"].asInt(), -1);
  auto paid = call("trade/app_notify.php", {{"trade_no", trade}, {"status", "1"}});
  EXPECT_EQ(paid["status"].asInt(), 0);
  EXPECT_NE(paid["prompt"].asText().find("66"), std::string::npos);
  // The same trade reported again finds its reported flag already set.
  EXPECT_EQ(call("trade/app_notify.php", {{"trade_no", trade}, {"status", "1"}})["status"].asInt(), -1) << "once";
  // num 0 is refused before any order is stored.
  EXPECT_EQ(call("trade/order.php", {{"tuid", "201"}, {"num", "0"}})["status"].asInt(), -1);
}

}  // namespace
