// The kit's file store, device id, network type and usage statistics, against the fixture
// server that stands for the statistics endpoint.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/application_support.h"
#include "platform/core/codec.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/value.h"
#include "platform/device/device_info.h"
#include "platform/device/memory.h"
#include "platform/device/reachability.h"
#include "platform/net/host_map.h"
#include "platform/net/request.h"
#include "player/OstravidFileManager.h"
#include "player/OstravidNetwork.h"
#include "player/OstravidUserStatisticsManager.h"
#include "tests/support/fixture_server.h"
#include "tests/support/platform_test.h"
#include "tests/support/raw_tcp_server.h"

namespace {

// Seconds in a day, for advancing the test clock.
constexpr double kDay = 86400;

// The facts are the same each time except the Wi-Fi address, which tests change to see how the
// device id follows it.
pf::device::DeviceFacts facts(const std::string& wifi = "AA:BB:CC:DD:EE:01") {
  pf::device::DeviceFacts f;
  f.machine = "iPhone4,1";
  f.systemVersion = "6.1.3";
  f.wifiHardwareAddress = wifi;
  f.ipv4Address = "192.168.1.20";
  f.screenWidth = 320;
  f.screenHeight = 480;
  f.bundle.displayName = "Kalimora";
  f.bundle.shortVersion = "2.1";
  f.bundle.version = "210";
  f.bundle.identifier = "com.kalimora.app";
  return f;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads raw bytes, so the Base64 text on disk can be compared exactly.
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class KitFilesTest : public kltest::PlatformTest {
 protected:
  KitFilesTest() {
    // The fixed device facts and a cleared reachability are in place before any shared instance is
    // built, since the id and network type are read from them.
    pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts()));
    pf::device::Reachability::shared().reset();
    // Drops the shared instances so each test starts with a fresh file store, statistics manager
    // and network state.
    reset();
    // The handler runs on the server's thread. The status is atomic and the body is read under the
    // mutex, so answer() can change both between uploads.
    server_.route("POST", "/mediasdk/video", [this](const kltest::RecordedRequest&) {
      kltest::Reply r;
      r.status = status_.load();
      std::lock_guard lock(mu_);
      r.body = answer_;
      return r;
    });
    EXPECT_TRUE(server_.start());
    auto& hosts = pf::net::HostMap::shared();
    hosts.clear();
    // With local-only mapping, the statistics host resolves to the fixture server.
    hosts.setLocalOnly(true);
    hosts.map(OstravidFileManager::kLogServerHost, 0, server_.address());
  }
  ~KitFilesTest() override {
    // Waits for any upload still under way, so its answer is not handled after the shared state is
    // reset.
    if (auto m = stats(); m) m->waitUntilIdle();
    reset();
    pf::net::HostMap::shared().clear();
    pf::device::DeviceProvider::reset();
    pf::device::Reachability::shared().reset();
  }
  static void reset() {
    OstravidUserStatisticsManager::resetSharedInstance();
    OstravidFileManager::resetSharedInstance();
    OstravidNetwork::resetSharedInstance();
    // The access key is static state, so it is cleared along with the instances.
    OstravidUserStatisticsManager::setAccessKey("");
  }
  static std::shared_ptr<OstravidUserStatisticsManager> stats() { return OstravidUserStatisticsManager::sharedInstance(); }
  static std::shared_ptr<OstravidFileManager> files() { return OstravidFileManager::sharedInstance(); }
  static std::string file1() { return files()->getUserActionStatisticsFirstFilePath(); }
  static std::string file2() { return files()->getUserActionStatisticsSecondFilePath(); }
  static std::string switchFile() { return files()->getUSSwitchInfoFilePath(); }

  // A fresh manager reading this switch info (start times now).
  void startWith(pf::Value info) {
    // Both start times are set to now in the manager's own effective-number form. Resetting the
    // manager afterwards makes the next stats() read this file.
    info.set("timeupstart", static_cast<double>(OstravidUserStatisticsManager::getEffectiveNumber(pf::now())));
    info.set("timeoutstart", static_cast<double>(OstravidUserStatisticsManager::getEffectiveNumber(pf::now())));
    files()->generateJson(info, switchFile());
    OstravidUserStatisticsManager::resetSharedInstance();
  }
  static pf::Value record(int n) {
    // Keys are two-digit field codes; only "04" varies with n, so records can be told apart after
    // they are sent.
    return pf::Value::dict({{"01", "010101"}, {"04", "http%3A%2F%2Fmedia%2F" + std::to_string(n)}, {"05", 160}, {"06", 120}, {"07", 30}, {"08", 12}});
  }
  void answer(int status, std::string body) {
    status_ = status;
    std::lock_guard lock(mu_);
    answer_ = std::move(body);
  }
  // Uploads what is due and waits for the answer to be handled.
  void upload() {
    // The upload runs in the background; waitUntilIdle returns true once the upload and the
    // handling of its answer are done.
    stats()->sendFinalUserStatisticsData();
    ASSERT_TRUE(stats()->waitUntilIdle());
  }
  // The document of an upload, decoded back independently of the kit's encoder.
  static pf::Value document(const kltest::RecordedRequest& request) {
    std::string body = request.body;
    // The body must begin with "records=", followed by the percent-escaped Base64 of the payload.
    EXPECT_EQ(body.rfind("records=", 0), 0u);
    std::string base64;
    std::string escaped = body.substr(8);
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] == '%') {
        // Each %XX is turned back into its byte from the two hex digits that follow.
        base64 += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        base64 += escaped[i];
      }
    }
    auto zipped = pf::base64::decode(base64);
    if (!zipped || zipped->size() < 2) return {};
    // The payload starts with the kit's two marker bytes where gzip's would be. They are checked,
    // then replaced by 0x1f 0x8b so zlib accepts the stream.
    EXPECT_EQ((*zipped)[0], OstravidUserStatisticsManager::kMarker[0]);
    EXPECT_EQ((*zipped)[1], OstravidUserStatisticsManager::kMarker[1]);
    (*zipped)[0] = 0x1f;
    (*zipped)[1] = 0x8b;
    z_stream stream{};
    // A window of 15 plus 16 tells zlib to expect a gzip wrapper.
    inflateInit2(&stream, 15 + 16);
    // Allows one MiB of output; the string is then cut to what inflate wrote.
    std::string out(1 << 20, '\0');
    stream.next_in = zipped->data();
    stream.avail_in = static_cast<uInt>(zipped->size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    EXPECT_EQ(status, Z_STREAM_END);
    auto parsed = pf::json::parse(out);
    return parsed ? parsed.value() : pf::Value();
  }

  std::mutex mu_;
  std::string answer_;
  std::atomic<int> status_{200};
  kltest::FixtureServer server_;
};

// ---- File store and device id ---------------------------------------------------------------

TEST_F(KitFilesTest, FilesAreBase64OfSortedJsonNamedByTheMd5OfTheirNames) {
  EXPECT_EQ(files()->ostravidDir(), pf::applicationSupportDirectory() + "/com.tolvan.ostravid");
  EXPECT_TRUE(pf::files::isDirectory(files()->ostravidDir()));
  EXPECT_EQ(switchFile(), files()->ostravidDir() + "/" + OstravidFileManager::md5("usswitchinfo"));
  // A known MD5 test vector; digests come out as lowercase hex.
  EXPECT_EQ(OstravidFileManager::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");

  std::string path = files()->ostravidDir() + "/x";
  // Keys are given out of order at two depths, with a non-ASCII value, so the stored text shows
  // both the sorting and UTF-8.
  ASSERT_TRUE(files()->generateJson(pf::Value::dict({{"b", 1}, {"a", pf::Value::dict({{"d", "文"}, {"c", 2}})}}), path));
  EXPECT_EQ(readText(path), pf::base64::encode(pf::Bytes{}) + "eyJhIjp7ImMiOjIsImQiOiLmlocifSwiYiI6MX0=");
  EXPECT_EQ(files()->readFileAndGenerateObject(path)["a"]["d"].asText(), "文");
  EXPECT_FALSE(files()->generateJson(pf::Value(), path));
  int entries = 0;
  // Only the file written above remains: the atomic write leaves no temporary behind, and the
  // refused null write made nothing.
  for (auto& e : std::filesystem::directory_iterator(files()->ostravidDir())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1) << "no temporary left behind";

  // Every broken step reads as nothing.
  for (const char* text : {"not base64 !!", "bm90IGpzb24=" /* "not json" */, ""}) {
    // Writes each broken text in turn: bad Base64, Base64 of text that is not JSON, and an empty
    // file.
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_TRUE(files()->readFileAndGenerateObject(path).isNull()) << text;
  }
  EXPECT_TRUE(files()->readFileAndGenerateObject(path + "-missing").isNull());

  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a b/c", "a%20b%2Fc"}, {"Az09-._", "Az09-._"}, {":?#[]@!$&'()*+,;=\"<>%{}|\\^~`", "%3A%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%22%3C%3E%25%7B%7D%7C%5C%5E%7E%60"}, {"é", "%C3%A9"}};
  // Only letters, digits and "-._" pass; the tilde is escaped and "é" becomes two escaped bytes.
  for (const auto& c : cases) EXPECT_EQ(OstravidFileManager::encodeURL(c.in), c.out) << c.in;
}

TEST_F(KitFilesTest, TheDeviceIdComesFromTheWifiAddressAndStaysOnceStored) {
  auto ids = OstravidIDManager::sharedInstance();
  EXPECT_EQ(OstravidIDManager::getMACAddress(), "AABBCCDDEE01");
  std::string id = OstravidFileManager::md5("AABBCCDDEE01");
  // The id is the MD5 of the twelve hex digits and is stored under the MD5 of its key name.
  EXPECT_EQ(ids->readUIDValue(), id);
  pf::Value stored = files()->readFileAndGenerateObject(files()->getUidFilePath());
  EXPECT_EQ(stored[OstravidFileManager::md5("ostravid_deviceid")].asText(), id);

  // Another address later: the stored id stays.
  pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts("02:00:00:00:00:09")));
  EXPECT_EQ(ids->readUIDValue(), id);
  // Clearing drops only the stored id, so the next read derives the id from the current address.
  ids->clearUIDValue();
  EXPECT_EQ(ids->readUIDValue(), OstravidFileManager::md5("020000000009"));

  // No address: every device gets the same id. A corrupt file is replaced.
  pf::device::DeviceProvider::install(std::make_shared<pf::device::FixedDeviceProvider>(facts("")));
  // The file's text is not Base64 of an object, so reading the id removes the file and writes a
  // fresh dictionary.
  std::ofstream(files()->getUidFilePath(), std::ios::binary) << "garbage";
  EXPECT_EQ(ids->readUIDValue(), OstravidFileManager::md5("ostravid"));
  EXPECT_TRUE(files()->readFileAndGenerateObject(files()->getUidFilePath()).isDict());
}

TEST_F(KitFilesTest, NetworkTypeFollowsReachabilityAndDevicesAreNamed) {
  auto network = OstravidNetwork::sharedInstance();
  // Reachability was reset in the fixture, so no status has been reported yet.
  EXPECT_EQ(network->getCurrentNewtorkType(), "connectionless") << "before any report";
  auto& reach = pf::device::Reachability::shared();
  reach.set(pf::device::NetworkStatus::ReachableViaWWAN);
  EXPECT_EQ(network->getCurrentNewtorkType(), "3G");
  reach.set(pf::device::NetworkStatus::ReachableViaWiFi);
  EXPECT_EQ(network->getCurrentNewtorkType(), "wifi");
  EXPECT_EQ(network->currentNetworkType(), 2);
  reach.set(pf::device::NetworkStatus::NotReachable);
  EXPECT_EQ(network->getCurrentNewtorkType(), "connectionless");

  EXPECT_EQ(OstravidUtils::platformStringFor("iPhone4,1"), "iPhone 4S");
  EXPECT_EQ(OstravidUtils::platformStringFor("iPad2,5"), "iPad Mini (WiFi)");
  EXPECT_EQ(OstravidUtils::platformStringFor("x86_64"), "Simulator");
  // An identifier missing from the table comes back unchanged, while its family still comes from
  // the prefix; an unknown prefix gives "iOS".
  EXPECT_EQ(OstravidUtils::platformStringFor("iPhone9,9"), "iPhone9,9");
  EXPECT_EQ(OstravidUtils::deviceFamilyFor("iPhone9,9"), "iPhone");
  EXPECT_EQ(OstravidUtils::deviceFamilyFor("AppleTV2,1"), "AppleTV");
  EXPECT_EQ(OstravidUtils::deviceFamilyFor("Watch1,1"), "iOS");
  EXPECT_EQ(OstravidUtils::localIPAddress(), "192.168.1.20");
  // An unresolvable name gives an empty string.
  EXPECT_EQ(OstravidUtils::resolveIPv4("nowhere.invalid.local"), "");
}

// ---- Statistics -----------------------------------------------------------------------------

TEST_F(KitFilesTest, AFirstLaunchCollectsWithTheDefaultsAndSettingsAreClamped) {
  auto m = stats();
  pf::Value info = files()->readFileAndGenerateObject(switchFile());
  // A first launch writes switch info with collection on and the two start times, and nothing
  // else.
  EXPECT_EQ(info["master"].asInt(), 1);
  // Start times are stored as milliseconds in single precision and can be off by about two
  // minutes, hence the tolerance of 200,000 ms.
  EXPECT_NEAR(info["timeupstart"].asReal(), pf::now() * 1000, 200000) << "a single-precision time";
  EXPECT_TRUE(info.has("timeoutstart"));
  EXPECT_EQ(info.size(), 3u);
  // The defaults: setting 6 is 1, setting 7 is 12 and setting 8 is 3,072 (3 × 1,024).
  EXPECT_EQ(m->getSettingInfo(6), 1);
  EXPECT_EQ(m->getSettingInfo(7), 12);
  EXPECT_EQ(m->getSettingInfo(8), 3072);
  EXPECT_EQ(m->getSwitchStatus(0), 1);
  EXPECT_EQ(m->getSwitchStatus(3), 1);
  EXPECT_EQ(m->getSwitchStatus(6), 0);

  struct Case {
    const char* key;
    pf::Value value;
    int setting;
    double expected;
  } cases[] = {
      {"timeup", 0, 6, 1},       {"timeup", 5, 6, 5},         {"timeup", 11, 6, 1},
      {"timeout", 40, 7, 12},    {"timeout", 7, 7, 7},        {"timeout", 6, 7, 12},
      {"threshold", 2, 8, 2048}, {"threshold", 300, 8, 307200}, {"threshold", 301, 8, 3072},
      {"threshold", 0.5, 8, 3072}, {"threshold", 1.5, 8, 1536},
  };
  // An out-of-range value falls back to the default: timeup accepts 5 but not 0 or 11, and timeout
  // accepts 7 but not 6 or 40. Threshold is multiplied by 1,024, so 300 gives 307,200 and 1.5
  // gives 1,536, while 301 and 0.5 give the default.
  for (const auto& c : cases) {
    // Each case writes its own switch info and builds a fresh manager to read it.
    startWith(pf::Value::dict({{"master", 1}, {c.key, c.value}}));
    EXPECT_EQ(stats()->getSettingInfo(c.setting), c.expected) << c.key << " " << c.value.asText();
  }
}

TEST_F(KitFilesTest, RecordFileOneRotatesAtItsThresholdReplacingAnUnsentFileTwo) {
  // A threshold of 2 rotates file 1 once it reaches 2,048 bytes; a stale file 2 with one record is
  // written first.
  startWith(pf::Value::dict({{"master", 1}, {"threshold", 2}}));
  files()->generateJson(pf::Value::array({record(999)}), file2());
  auto m = stats();
  int n = 0;
  // The n == 0 term runs the first round while file 1 does not yet exist. The loop ends when a
  // record makes file 1 rotate away.
  while (pf::files::exists(file1()) || n == 0) {
    m->addupUserAction(record(n++));
    ASSERT_LT(n, 100);
  }
  EXPECT_GE(readText(file2()).size(), 2048u);
  pf::Value rotated = files()->readFileAndGenerateObject(file2());
  // File 2 holds exactly the n records just added, so rotation replaced the stale record instead
  // of merging with it.
  ASSERT_EQ(rotated.size(), static_cast<std::size_t>(n)) << "the old file 2 is gone";
  EXPECT_EQ(rotated.at(0)["04"].asText(), record(0)["04"].asText());
  // The manager fills in "03" with the network type (here the default, since no reachability was
  // reported) and a non-empty "02".
  EXPECT_EQ(rotated.at(0)["03"].asText(), "connectionless");
  EXPECT_FALSE(rotated.at(0)["02"].asText().empty());

  // A record file that holds no array is neither appended to nor replaced.
  std::ofstream(file1(), std::ios::binary) << pf::base64::encode(pf::Bytes{'{', '}'});
  // Base64 of "{}" is an object, not an array of records.
  m->addupUserAction(record(500));
  EXPECT_EQ(readText(file1()), pf::base64::encode(pf::Bytes{'{', '}'}));
  // The record is dropped, not kept for later.
  EXPECT_EQ(m->pendingRecordCount(), 0u);
}

TEST_F(KitFilesTest, AnUploadCarriesTheRecordsAndDeviceFactsGzipped) {
  OstravidUserStatisticsManager::setAccessKey("AK1");
  auto m = stats();
  m->addupUserAction(record(1));
  m->addupUserAction(record(2));
  // Two small records stay below the default 3,072-byte threshold, so file 1 has not rotated.
  EXPECT_FALSE(pf::files::exists(file2()));
  upload();
  // This first attempt comes before the upload interval has run, so nothing is sent.
  EXPECT_EQ(server_.requestCount(), 0u) << "the upload interval is not up";
  clock().advance(kDay + 600);  // the start times are single-precision: about 2 minutes apart
  answer(200, R"({"error":0,"master":1,"timeup":3,"message":"ok"})");
  upload();
  ASSERT_EQ(server_.requestCount(), 1u);
  auto request = server_.requests().at(0);
  EXPECT_EQ(request.queryValue("method"), "androidlog");
  EXPECT_EQ(request.queryValue("ak"), "AK1");
  EXPECT_EQ(request.queryValue("uuid"), OstravidFileManager::md5("AABBCCDDEE01"));
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  pf::Value doc = document(request);
  // The document's "02" holds the device facts, and "03" holds the records in the order they were
  // added.
  EXPECT_EQ(doc["01"].asText(), "1.1");
  ASSERT_EQ(doc["03"].size(), 2u);
  EXPECT_EQ(doc["03"].at(1)["04"].asText(), record(2)["04"].asText());
  pf::Value common = doc["02"];
  EXPECT_EQ(common["01"]["01"].asText(), "iOS");
  EXPECT_EQ(common["01"]["02"].asText(), "iPhone");
  EXPECT_EQ(common["01"]["03"].asText(), "iPhone4,1");
  // Memory is reported in MiB: the physical byte count shifted right by 20.
  EXPECT_EQ(common["01"]["06"].asText(), std::to_string(pf::device::physicalMemory() >> 20));
  // "07" carries the screen height and "08" the width.
  EXPECT_EQ(common["01"]["07"].asText(), "480");
  EXPECT_EQ(common["01"]["08"].asText(), "320");
  EXPECT_EQ(common["02"]["03"].asText(), "0.9.4.0");
  EXPECT_EQ(common["02"]["10"].asText(), "1.1");
  EXPECT_EQ(common["03"]["05"].asText(), "com.kalimora.app");
  EXPECT_EQ(common["03"]["08"].asText(), "AK1");
  EXPECT_EQ(common["04"]["06"].asText(), "192.168.1.20");

  // Handled: file 2 gone, the answer is the switch info without its message.
  EXPECT_FALSE(pf::files::exists(file2()));
  // The successful answer deleted file 2, which held the records sent. Its body, without
  // "message", became the stored switch info and takes effect at once.
  pf::Value info = files()->readFileAndGenerateObject(switchFile());
  EXPECT_FALSE(info.has("message"));
  EXPECT_EQ(info["timeup"].asInt(), 3);
  EXPECT_EQ(m->getSettingInfo(6), 3);
  EXPECT_FALSE(m->isSendingData());
}

TEST_F(KitFilesTest, AnswersDecideTheSwitchInfo) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool file2Kept;
    bool collecting;
  } cases[] = {
      {"server error", 500, "{}", true, true},
      {"error answer", 200, R"({"error":3,"master":1})", false, false},
      {"odd master", 200, R"({"error":0,"master":2})", false, false},
      {"not an object", 200, "[1,2]", false, false},
      {"master off", 200, R"({"master":0})", false, false},
      {"empty answer", 200, "", false, true},
  };
  for (const auto& c : cases) {
    // Each case starts collecting with file 2 holding one record, so there is something waiting to
    // send.
    startWith(pf::Value::dict({{"master", 1}, {"timeup", 4}}));
    files()->generateJson(pf::Value::array({record(1)}), file2());
    clock().advance(0.5);
    answer(c.status, c.body);
    upload();
    // Only the server error keeps file 2; every 200 answer drops it.
    EXPECT_EQ(pf::files::exists(file2()), c.file2Kept) << c.what;
    auto m = stats();
    // A new record creates file 1 only while collection is on. An error, a master other than 1 or
    // a body that is not an object turns collection off; an empty body leaves it on.
    m->addupUserAction(record(7));
    EXPECT_EQ(pf::files::exists(file1()), c.collecting) << c.what;
    (void)pf::files::remove(file1());
    (void)pf::files::remove(file2());
  }
  // The empty answer kept the stored settings and restarted both intervals.
  pf::Value info = files()->readFileAndGenerateObject(switchFile());
  // The empty answer is the last case, so the file read here is the one it left.
  EXPECT_EQ(info["timeup"].asInt(), 4);
  // The restarted start time equals the current time in the manager's single-precision form.
  EXPECT_EQ(info["timeupstart"].asReal(), static_cast<double>(OstravidUserStatisticsManager::getEffectiveNumber(pf::now())));
}

TEST_F(KitFilesTest, RecordsOlderThanTheDropIntervalAreDroppedUnsent) {
  // A timeout of 40 is out of range, so the drop interval is the default 12 days.
  startWith(pf::Value::dict({{"master", 1}, {"timeout", 40}}));
  auto m = stats();
  m->addupUserAction(record(1));
  files()->generateJson(pf::Value::array({record(2)}), file2());
  clock().advance(11 * kDay);
  answer(500, "");
  upload();
  // After 11 days the records in both files still go out, and the 500 answer keeps them.
  EXPECT_EQ(server_.requestCount(), 1u) << "11 days: still sent (and kept on a failure)";
  clock().advance(kDay + 600);
  upload();
  // Past 12 days the records are dropped without another request.
  EXPECT_EQ(server_.requestCount(), 1u) << "12 days: dropped, not sent";
  EXPECT_FALSE(pf::files::exists(file1()));
  EXPECT_FALSE(pf::files::exists(file2()));
  EXPECT_FALSE(m->isTimeout()) << "the intervals start again";
  // The stored switch info keeps the raw 40; only the value read through getSettingInfo falls back
  // to the default.
  EXPECT_EQ(m->switchInfoDic()["timeout"].asInt(), 40);
}

TEST_F(KitFilesTest, TheAnswerIsReadOnlyOnceItsBodyHasArrived) {
  // Content-Length announces the whole body, while the scripts below send only its first five
  // bytes along with the headers.
  const std::string body = R"({"error":0,"master":1,"timeup":6})";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  const std::string firstPart = body.substr(0, 5);
  auto uploadTo = [this](kltest::RawTcpServer& raw) {
    // Points the statistics host at this raw server for the next upload.
    pf::net::HostMap::shared().map(OstravidFileManager::kLogServerHost, 0, "127.0.0.1:" + std::to_string(raw.port()));
    startWith(pf::Value::dict({{"master", 1}, {"timeup", 4}}));
    files()->generateJson(pf::Value::array({record(1)}), file2());
    clock().advance(0.5);
    // Started without waiting, so each scope can watch the upload while it is still under way.
    stats()->sendFinalUserStatisticsData();
  };

  {
    SCOPED_TRACE("the body comes late");
    // The script reads the request, sends the headers and five body bytes, pauses 300 ms, sends
    // the rest and closes.
    kltest::RawTcpServer raw({{kltest::RawStep::read(), kltest::RawStep::send(head + firstPart),
                               kltest::RawStep::pause(300), kltest::RawStep::send(body.substr(5)),
                               kltest::RawStep::close()}});
    uploadTo(raw);
    ASSERT_TRUE(stats()->waitUntilIdle());
    EXPECT_FALSE(pf::files::exists(file2()));
    // The answer is applied only after its last bytes arrive, so the new timeup of 6 is stored.
    EXPECT_EQ(stats()->switchInfoDic()["timeup"].asInt(), 6) << "the answer read whole";
  }
  {
    SCOPED_TRACE("the body never comes");
    // After the partial body the server sends nothing more and keeps the connection open.
    auto raw = std::make_unique<kltest::RawTcpServer>(std::vector<kltest::RawScript>{
        {kltest::RawStep::read(), kltest::RawStep::send(head + firstPart), kltest::RawStep::silent()}});
    uploadTo(*raw);
    // Half a second with only the headers and part of the body does not end the upload.
    EXPECT_FALSE(stats()->waitUntilIdle(0.5)) << "headers alone end nothing";
    EXPECT_TRUE(stats()->isSendingData());
    EXPECT_TRUE(pf::files::exists(file2()));
    // Destroying the server closes the connection short of the announced length.
    raw.reset();  // the connection closes short of the body
    ASSERT_TRUE(stats()->waitUntilIdle());
    EXPECT_TRUE(pf::files::exists(file2())) << "the records wait for the next upload";
    // The partial answer is never applied, so the stored timeup stays 4.
    EXPECT_EQ(stats()->switchInfoDic()["timeup"].asInt(), 4);
  }
}

}  // namespace
