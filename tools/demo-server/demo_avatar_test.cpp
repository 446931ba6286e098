#include "tools/demo-server/demo_avatar.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/json.h"
#include "platform/core/value.h"
#include "tools/demo-server/demo_server.h"

namespace {

class DemoAvatarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    demo::resetAvatars();
    root = std::filesystem::temp_directory_path() / ("demo_avatar_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "pictures");
    std::ofstream(root / "pictures" / "2001.png", std::ios::binary) << "PNG-OF-2001";
  }
  void TearDown() override {
    demo::resetAvatars();
    std::filesystem::remove_all(root);
  }

  pf::Value upload(const std::string& bytes) {
    httplib::Request req;
    req.method = "POST";
    req.path = "/photos/LOGIC/user/update_head.php";
    req.target = req.path + "?uid=10001&cuid=c";
    if (!bytes.empty())
      req.files.emplace("photo_file", httplib::MultipartFormData{"photo_file", bytes, "selfhead.png", "image/jpeg"});
    httplib::Response res;
    EXPECT_TRUE(demo::serveAvatar(root, req, res));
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
    const bool served = demo::serveAvatar(root, req, res);
    body = res.body;
    return served;
  }
  std::filesystem::path root;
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
  // An avatar uploaded to an earlier run of the server: the demo user's own picture.
  ASSERT_TRUE(picture("995077", body));
  EXPECT_EQ(body, "PNG-OF-2001");
  httplib::Request other;
  other.path = "/photos/LOGIC/user/update.php";
  other.target = other.path + "?uid=1";
  httplib::Response res;
  EXPECT_FALSE(demo::serveAvatar(root, other, res));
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
