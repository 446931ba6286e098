#include "tools/demo-server/demo_avatar.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/json.h"
#include "platform/core/value.h"
#include "tools/demo-server/demo_server.h"

namespace {

class DemoAvatarTest : public ::testing::Test {
 protected:
  void SetUp() override { demo::resetAvatars(); }
  void TearDown() override { demo::resetAvatars(); }

  pf::Value upload(const std::string& bytes) {
    httplib::Request req;
    req.method = "POST";
    req.path = "/photos/LOGIC/user/update_head.php";
    req.target = req.path + "?uid=10001&cuid=c";
    if (!bytes.empty())
      req.files.emplace("photo_file", httplib::MultipartFormData{"photo_file", bytes, "selfhead.png", "image/jpeg"});
    httplib::Response res;
    EXPECT_TRUE(demo::serveAvatar(req, res));
    auto parsed = pf::json::parse(res.body);
    return parsed.ok() ? parsed.value() : pf::Value();
  }
  // A picture as the app asks for it, through the resizing service.
  bool picture(const std::string& id, std::string& body) {
    httplib::Request req;
    req.method = "GET";
    req.path = "/resize.php";
    req.target = "/resize.php?&size=b100_100&quality=90&src=http://img.kalimora.example/it//u=" + id + "&fm=17";
    httplib::Response res;
    const bool served = demo::serveAvatar(req, res);
    body = res.body;
    return served;
  }
};

// The avatar the app uploads comes back under the id the answer gives it, so the screens that
// show the new avatar find it.
TEST_F(DemoAvatarTest, AnUploadedAvatarIsServedUnderItsNewId) {
  auto first = upload("JPEG-ONE");
  ASSERT_EQ(first["status"].asInt(), 0);
  const std::string id = first["image_contsign"].asText();
  ASSERT_FALSE(id.empty());
  std::string body;
  ASSERT_TRUE(picture(id, body));
  EXPECT_EQ(body, "JPEG-ONE");

  auto second = upload("JPEG-TWO");
  const std::string next = second["image_contsign"].asText();
  EXPECT_NE(next, id);
  ASSERT_TRUE(picture(next, body));
  EXPECT_EQ(body, "JPEG-TWO");
  ASSERT_TRUE(picture(id, body));
  EXPECT_EQ(body, "JPEG-ONE") << "the older avatar stays";

  // Without a picture nothing is kept; other pictures and scripts are not this module's.
  EXPECT_EQ(upload("")["status"].asInt(), -1);
  EXPECT_FALSE(picture("3001", body));
  httplib::Request other;
  other.path = "/photos/LOGIC/user/update.php";
  other.target = other.path + "?uid=1";
  httplib::Response res;
  EXPECT_FALSE(demo::serveAvatar(other, res));
}

// The demo data answers the credit reports the app sends after a share and a synced post.
TEST(DemoData, TheCreditReportsAreAnswered) {
  for (const char* script : {"share_credit.php", "sync_credit.php"}) {
    httplib::Request req;
    req.method = "POST";
    req.path = std::string("/photos/LOGIC/misc/") + script;
    req.target = req.path + "?&uid=10001&channel=Sina";
    httplib::Response res;
    demo::serve(std::filesystem::path(KL_DEMO_ROOT), req, res);
    EXPECT_NE(res.status, 404) << script;
    auto reply = pf::json::parse(res.body);
    ASSERT_TRUE(reply.ok()) << script << ": " << res.body;
    EXPECT_EQ((*reply)["status"].asInt(), 0) << script;
  }
}

}  // namespace
