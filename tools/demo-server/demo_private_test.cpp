/*
 * Drives servePrivate directly with hand-built requests. The state is reset before and after each
 * test, so every test starts from freshly seeded conversations and blacklist. call builds a POST
 * to one script, attaches an optional multipart upload under "data", and returns the parsed JSON
 * reply, or an empty Value when the body does not parse. rids collects the rid of each row in a
 * reply's data array.
 */
#include "tools/demo-server/demo_private.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/json.h"
#include "platform/core/value.h"

namespace {

class DemoPrivateTest : public ::testing::Test {
 protected:
  void SetUp() override { demo::resetPrivate(); }
  void TearDown() override { demo::resetPrivate(); }

  pf::Value call(const std::string& script, std::multimap<std::string, std::string> params,
                 const std::string& upload = "") {
    httplib::Request req;
    req.method = "POST";
    req.path = "/photos/LOGIC/privatemessage/" + script;
    req.target = req.path + "?x=1";
    req.params = std::move(params);
    // upload.php reads the photo bytes from the file field named "data".
    if (!upload.empty()) req.files.emplace("data", httplib::MultipartFormData{"data", upload, "p.jpg", "image/jpeg"});
    httplib::Response res;
    EXPECT_TRUE(demo::servePrivate(req, res)) << script;
    auto parsed = pf::json::parse(res.body);
    return parsed.ok() ? parsed.value() : pf::Value();
  }
  std::vector<std::string> rids(const pf::Value& reply) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < reply["data"].size(); ++i) out.push_back(reply["data"][i]["rid"].asText());
    return out;
  }
};

TEST_F(DemoPrivateTest, AConversationPagesBackAndTakesWhatIsSent) {
  // A fresh conversation holds four seeded messages, so two pages of two cover it.
  auto first = call("get_pm.php", {{"uid", "10001"}, {"tuid", "4001"}, {"startid", "-1"}, {"reqno", "2"}});
  ASSERT_EQ(first["status"].asInt(), 0);
  ASSERT_EQ(first["return_num"].asInt(), 2);
  auto newest = rids(first);
  EXPECT_GT(std::stoll(newest[0]), std::stoll(newest[1])) << "newest first";
  EXPECT_EQ(first["user"].size(), 2u);
  // Paging back from the older of the first two returns the remaining two seeded messages.
  auto older = call("get_pm.php", {{"tuid", "4001"}, {"startid", newest[1]}, {"reqno", "20"}});
  EXPECT_EQ(older["return_num"].asInt(), 2);
  EXPECT_LT(std::stoll(rids(older)[0]), std::stoll(newest[1]));

  // A text comes back with the next poll under the next rid.
  auto sent = call("add_pm.php", {{"tuid", "4001"}, {"content", "早上好"}, {"type", "0"}});
  EXPECT_EQ(sent["data"]["content"].asText(), "早上好");
  auto poll = call("get_pm.php", {{"tuid", "4001"}, {"startid", "-1"}, {"reqno", "20"}});
  // get_pm.php lists newest first, so the text just sent heads the next poll.
  EXPECT_EQ(rids(poll)[0], sent["data"]["rid"].asText());

  // A photo: pending with a pid, delivered by its upload (served back), then burnt.
  auto photo = call("add_pm.php", {{"tuid", "4001"}, {"content", ""}, {"type", "1"}});
  const std::string pid = photo["data"]["pid"].asText();
  EXPECT_EQ(photo["data"]["class"].asText(), "1");
  // The uploaded bytes get a new picture id rather than the fixed one.
  auto up = call("upload.php", {{"uid", "10001"}, {"pid", pid}, {"type", "pic"}}, "JPEGBYTES");
  EXPECT_EQ(up["class"].asText(), "2");
  httplib::Request picture;
  // The picture is fetched by the id from image_contsign.
  picture.target = "/photos/u=" + up["image_contsign"].asText() + "&fm=17";
  picture.path = "/photos/u=" + up["image_contsign"].asText();
  httplib::Response res;
  ASSERT_TRUE(demo::servePrivate(picture, res));
  EXPECT_EQ(res.body, "JPEGBYTES");
  call("burn.php", {{"pid", pid}});
  // The photo is the newest message, so a one-row poll shows its class after burning.
  auto after = call("get_pm.php", {{"tuid", "4001"}, {"startid", "-1"}, {"reqno", "1"}});
  EXPECT_EQ(after["data"][std::size_t{0}]["class"].asText(), "3");

  // Deleting by rid, then everything.
  call("del_pms.php", {{"tuid", "4001"}, {"data", "[" + sent["data"]["rid"].asText() + "]"}});
  auto left = rids(call("get_pm.php", {{"tuid", "4001"}, {"startid", "-1"}, {"reqno", "20"}}));
  EXPECT_EQ(std::count(left.begin(), left.end(), sent["data"]["rid"].asText()), 0);
  call("deleteall.php", {{"tuid", "4001"}});
  // deleteall.php leaves the conversation empty, and it is not seeded again.
  EXPECT_EQ(call("get_pm.php", {{"tuid", "4001"}, {"startid", "-1"}, {"reqno", "20"}})["return_num"].asInt(), 0);
}

TEST_F(DemoPrivateTest, TheBlacklistPagesAddsAndRemoves) {
  // Three users are blacklisted at start.
  auto list = call("get_blacklist.php", {{"uid", "10001"}, {"startid", "-1"}, {"reqno", "2"}});
  ASSERT_EQ(list["return_num"].asInt(), 2);
  const std::string last = list["data"][std::size_t{1}]["user"]["uid"].asText();
  // Continuing after the second row's uid leaves only the third.
  auto rest = call("get_blacklist.php", {{"startid", last}, {"reqno", "20"}});
  EXPECT_EQ(rest["return_num"].asInt(), 1);
  call("del_blacklist.php", {{"tuid", list["data"][std::size_t{0}]["user"]["uid"].asText()}});
  call("add_blacklist.php", {{"tuid", "4001"}});
  auto now = call("get_blacklist.php", {{"startid", "-1"}, {"reqno", "20"}});
  EXPECT_EQ(now["return_num"].asInt(), 3);
  // An added peer goes to the front of the list.
  EXPECT_EQ(now["data"][std::size_t{0}]["user"]["uid"].asText(), "4001");
}

}  // namespace
