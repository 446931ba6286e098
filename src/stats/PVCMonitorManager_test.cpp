// The performance monitor: record lines, the upload and discard thresholds, the upload's
// contents, and what happens to the log after the upload's answer.
#include <gtest/gtest.h>

#include "net/TaskTestFixture.h"
#include "platform/core/files.h"
#include "platform/device/device_info.h"
#include "platform/device/reachability.h"
#include "stats/GZip.h"
#include "stats/MonitorRecord.h"
#include "stats/queryFromDict.h"

namespace {

using kltest::Fault;
using kltest::reply;

// This is exactly what record() writes, since its 0.9 cost is cut to 0. The line is 35 bytes
// including the newline.
const std::string kLine = "module=op&op_key=k&cost=0&result=0\n";

class MonitorTest : public kltest::TaskTest {
 protected:
  // Every upload succeeds unless a test sets a fault on this route.
  MonitorTest() { server.route("POST", "/or/api/get", reply(200, "ok", "text/plain")); }
  ~MonitorTest() override {
    // Reachability and device facts set by a test are undone, so later tests see the defaults.
    pf::device::Reachability::shared().reset();
    pf::device::DeviceProvider::reset();
  }
  std::shared_ptr<PVCMonitorManager> monitor() { return PVCMonitorManager::sharedInstance(); }
  // Fills the log so that it holds `size` bytes once one more kLine is appended.
  static void prefill(std::size_t size) {
    // Example: prefill(2000) writes 1964 x's and a newline, 1965 bytes, and the next record brings
    // the file to 2000.
    std::string text(size - kLine.size() - 1, 'x');
    EXPECT_TRUE(pf::files::writeAtomic(PVCMonitorManager::filePath(), text + "\n").ok());
  }
  void record() {
    monitor()->sendOperationLog_timeCost_result("k", 0.9, 0);
    // This waits only for the queued write and size check; an upload started by it runs on the
    // main thread and is awaited separately.
    monitor()->waitUntilIdle();
  }
  // The pairs of the one upload the server got, decompressed.
  std::string uploadedQuery() {
    auto requests = server.requests();
    if (requests.empty()) return {};
    // The compressed query is read from the request part named monitor.
    auto part = requests[0].part("monitor");
    if (!part) return {};
    auto plain = GZip::decompressGZip(pf::Bytes(part->data.begin(), part->data.end()));
    return plain ? std::string(plain->begin(), plain->end()) : std::string();
  }
};

TEST_F(MonitorTest, RecordManageReportsElapsedWholeMilliseconds) {
  auto rm = RecordManage::instance();
  // The expectation below holds a single line. So a finish without a start, and a second finish
  // after the start was used, write nothing. The finish 0.7496 before the start is reported as
  // 749.
  rm->finishRecord_withType(100.0, "rank_display_time");  // no start: nothing
  rm->startRecord_withType(100.0, "rank_display_time");
  rm->finishRecord_withType(99.2504, "rank_display_time");  // earlier than the start: still positive
  rm->finishRecord_withType(101.0, "rank_display_time");    // the start is gone
  monitor()->waitUntilIdle();
  EXPECT_EQ(PVCMonitorManager::readFile().value_or(""), "module=op&op_key=rank_display_time&cost=749&result=0\n");
}

TEST_F(MonitorTest, UploadStartsOnlyAbove2000Bytes) {
  prefill(2000);
  // 2000 bytes is not above kUploadAbove, so no upload starts.
  record();
  EXPECT_FALSE(monitor()->locking());
  EXPECT_EQ(PVCMonitorManager::fileSize(), 2000u);
  record();  // 2000 + one more line: exactly one upload
  record();  // dropped while the upload is in flight
  // Waits until the success path has cleared the flag; waitUntilIdle then drains the delete queued
  // with it.
  ASSERT_TRUE(kltest::runUntil([&] { return !monitor()->locking(); }, 10));
  monitor()->waitUntilIdle();
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_FALSE(pf::files::exists(PVCMonitorManager::filePath()));
  std::string query = uploadedQuery();
  // rec0 is the prefill, rec1 the line that reached 2000 and rec2 the line that went over. The
  // dropped third record never reached the file, so there is no rec3.
  EXPECT_EQ(query.find("rec0=xxx"), 0u) << query.substr(0, 40);
  EXPECT_NE(query.find("&rec1=module%3Dop%26op_key%3Dk%26cost%3D0%26result%3D0&"), std::string::npos);
  EXPECT_NE(query.find("&rec2=module"), std::string::npos);  // the line that went over
  EXPECT_EQ(query.find("rec3="), std::string::npos);
}

TEST_F(MonitorTest, LogAbove51200BytesIsDiscarded) {
  // Every upload fails here, so only the size rules decide what happens to the file.
  server.fault("POST", "/or/api/get", Fault{.status500 = true});
  prefill(51200);
  record();  // stays, and goes out (the reply fails, so it stays)
  ASSERT_TRUE(kltest::runUntil([&] { return server.requestCount() == 1 && !monitor()->locking(); }, 10));
  monitor()->waitUntilIdle();
  // 51200 is not above kDiscardAbove, so the file survived the failed upload whole.
  EXPECT_EQ(PVCMonitorManager::fileSize(), 51200u);
  record();  // one line more: thrown away
  // At 51235 bytes the file is deleted before the upload check, so no second request is made.
  EXPECT_FALSE(pf::files::exists(PVCMonitorManager::filePath()));
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(MonitorTest, ACollectorThatAlwaysFailsNeverGrowsTheLogPast51200Bytes) {
  for (Fault fault : {Fault{.status500 = true}, Fault{.drop = true}}) {
    server.fault("POST", "/or/api/get", fault);
    server.clearRequests();
    // Each record adds 35 bytes to a file 700 bytes short of the limit. Records 1 to 21 stay at or
    // below 51200 and each starts a failing upload. Record 22 reaches 51235 and is discarded, and
    // the remaining 18 stay under 2000 bytes, so 21 requests are expected.
    prefill(PVCMonitorManager::kDiscardAbove - 20 * kLine.size());
    std::uint64_t largest = 0;
    bool discarded = false;
    for (int i = 0; i < 40; ++i) {
      record();
      // Each upload has to finish, and fail, before the next record; otherwise that record would
      // be dropped while the flag is set.
      ASSERT_TRUE(kltest::runUntil([&] { return !monitor()->locking(); }, 10));
      monitor()->waitUntilIdle();
      std::uint64_t size = PVCMonitorManager::fileSize();
      // A size below the largest seen so far means the file was discarded.
      discarded = discarded || size < largest;
      largest = std::max(largest, size);
    }
    EXPECT_LE(largest, PVCMonitorManager::kDiscardAbove);
    EXPECT_TRUE(discarded);
    EXPECT_GT(server.requestCount(), 10u);  // it kept trying, and every upload failed
  }
}

TEST_F(MonitorTest, FailedUploadKeepsTheLogForTheNextRecord) {
  server.fault("POST", "/or/api/get", Fault{.status500 = true});
  // The file reaches 2001 bytes after the record, just over the threshold, so this record starts
  // the upload that fails.
  prefill(2001);
  record();
  ASSERT_TRUE(kltest::runUntil([&] { return server.requestCount() == 1 && !monitor()->locking(); }, 10));
  monitor()->waitUntilIdle();
  EXPECT_EQ(PVCMonitorManager::fileSize(), 2001u);
  // An empty fault lets the next upload succeed.
  server.fault("POST", "/or/api/get", Fault{});
  record();
  ASSERT_TRUE(kltest::runUntil([&] { return server.requestCount() == 2 && !monitor()->locking(); }, 10));
  monitor()->waitUntilIdle();
  // The second record brought the file to 2036 bytes; that upload got a 2xx reply, so the file was
  // deleted.
  EXPECT_FALSE(pf::files::exists(PVCMonitorManager::filePath()));
}

TEST_F(MonitorTest, UnreadableLogDoesNotLeaveTheMonitorLocked) {
  // readFile gives nothing here, so sendLog has to clear the flag itself, or the record below
  // would be dropped.
  monitor()->sendLog();  // no file at all
  EXPECT_FALSE(monitor()->locking());
  record();
  // The file was missing, so it now holds just this line.
  EXPECT_EQ(PVCMonitorManager::readFile().value_or(""), kLine);
}

TEST_F(MonitorTest, UploadCarriesTheCommonPairs) {
  pf::device::DeviceFacts facts;
  facts.systemVersion = "6.1";
  facts.modelName = "iPhone 4S";
  // With an empty hardware address, the expected query carries an empty imei.
  facts.wifiHardwareAddress = "";
  pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts));
  LoginManage::instance()->clearSession();
  EXPECT_TRUE(pf::files::writeAtomic(PVCMonitorManager::filePath(), "a=1&b=2\n").ok());
  monitor()->sendLog();
  ASSERT_TRUE(server.waitForRequests(1));
  // The record line is escaped as a value and the phone name's space becomes %20; the pairs follow
  // in the order uploadQuery sets them.
  EXPECT_EQ(uploadedQuery(),
            "rec0=a%3D1%26b%3D2&product=vs&sub_sys=sumira_ios&version=3.2&os=ios&os_version=6.1&from=palvor"
            "&phone=iPhone%204S&uid=-1&client_id=&imei=&uname=&net=WIFI");
}

TEST_F(MonitorTest, NetworkText) {
  struct Row {
    pf::device::NetworkStatus status;
    const char* carrier;
    const char* expected;
  };
  using S = pf::device::NetworkStatus;
  // The rows cover Wi-Fi winning over a carrier, each carrier substring with a cellular bearer,
  // and no connection with an unmatched or empty carrier.
  Row rows[] = {{S::ReachableViaWiFi, "中国移动", "WIFI"}, {S::ReachableViaWWAN, "中国移动", "M_N_2G"},
                {S::ReachableViaWWAN, "中国联通", "U_N_2G"}, {S::ReachableViaWWAN, "中国电信", "T_N_2G"},
                {S::NotReachable, "Vodafone", "N_N_N"},     {S::NotReachable, "", "N_N_N"}};
  for (const auto& row : rows) {
    pf::device::DeviceFacts facts;
    facts.carrierName = row.carrier;
    pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts));
    pf::device::Reachability::shared().set(row.status);
    EXPECT_EQ(PVCMonitorManager::getNetType(), row.expected);
  }
}

TEST(MonitorHelpers, GZipAndQueryTexts) {
  std::string text(5000, 'a');
  auto packed = GZip::compressGZip(pf::Bytes(text.begin(), text.end()));
  ASSERT_TRUE(packed);
  // 0x1f is the first byte of every gzip header.
  EXPECT_EQ((*packed)[0], 0x1f);
  auto unpacked = GZip::decompressGZip(*packed);
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(std::string(unpacked->begin(), unpacked->end()), text);
  // Empty input gives nothing, and so do bytes that are not gzip.
  EXPECT_FALSE(GZip::compressGZip({}));
  EXPECT_FALSE(GZip::decompressGZip(pf::Bytes{0, 0, 0, 5, 1, 2, 3}));
  // Every reserved mark in the input is percent-escaped, while ~ stays as it is.
  EXPECT_EQ(queryFromDict::URLEncoding("a b!*'();:@&=+$,/?%#[]~"), "a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D~");
  // The numeric pair is left out and the empty value kept, which is why MonitorRecord turns
  // numbers into text first.
  EXPECT_EQ(queryFromDict::queryStringFromDictionary(pf::Value::dict({{"k", "v w"}, {"n", 3}, {"e", ""}})), "k=v%20w&e=");
  EXPECT_FALSE(queryFromDict::md5(pf::Value("")));
  // 12.99 is truncated to 12, not rounded.
  EXPECT_EQ(MonitorRecord::line(MonitorRecord::operation("x", 12.99, 1)), "module=op&op_key=x&cost=12&result=1");
}

}  // namespace
