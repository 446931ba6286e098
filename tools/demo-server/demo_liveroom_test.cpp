#include "tools/demo-server/demo_liveroom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/core/json.h"
#include "platform/core/value.h"
#include "tools/demo-server/demo_server.h"

namespace {

// The process's time zone, set for one test and put back after it.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* was = std::getenv("TZ")) old_ = was;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// A text sent to a room comes back stamped in the service's zone, whatever the machine's zone.
TEST(DemoLiveRoomTest, RowsAreStampedInTheServiceZoneOnAnyMachine) {
  demo::resetLiveRoom();
  ZoneGuard zone("EST+5");  // 13 hours behind the service
  httplib::Request req;
  req.method = "POST";
  req.path = "/photos/LOGIC/chatroom/add.php";
  req.params = {{"anchor_id", "70001"}, {"uid", "10001"}, {"type", "0"}, {"content", "hello"}};
  httplib::Response res;
  const std::string before = demo::serviceTime(std::time(nullptr));
  ASSERT_TRUE(demo::serveLiveRoom(req, res));
  const std::string after = demo::serviceTime(std::time(nullptr));
  auto parsed = pf::json::parse(res.body);
  ASSERT_TRUE(parsed.ok()) << res.body;
  const std::string stamped = parsed.value()["data"]["create_time"].asText();
  EXPECT_GE(stamped, before) << res.body;
  EXPECT_LE(stamped, after) << res.body;
  demo::resetLiveRoom();
}

}  // namespace
