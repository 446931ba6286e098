// Uploads and log uploads on the wire: fields and parts by request code, the timing records and
// the failure report.
#include <gtest/gtest.h>

#include "net/HTTPTask.h"
#include "net/TaskTestFixture.h"
#include "platform/core/files.h"
#include "platform/core/value.h"

namespace {

using kltest::Fault;
using kltest::Pairs;
using kltest::Recorder;
using kltest::reply;

// The expected target in FieldsAndPartsByCode keeps this uid=1001 as the first query parameter and
// has the further identity parameters appended after it.
constexpr char kUrl[] = "http://app.kalimora.example/photos/LOGIC/message/add.php?uid=1001";

// A multipart part reduced to comparable strings; the defaulted == lets EXPECT_EQ compare whole
// vectors of parts, order included.
struct Part {
  std::string name, fileName, contentType, data;
  bool operator==(const Part&) const = default;
};

class UploadTaskTest : public kltest::TaskTest {
 protected:
  // Each test gets a picture and a voice clip in the home directory, and their contents ("JPEG",
  // "M4A") come back as part data compared byte for byte. The upload path answers 200 with a JSON
  // body, which is the only kind of reply the task counts as success.
  UploadTaskTest() {
    photo = pf::files::join(homePath(), "p.jpg");
    voice = pf::files::join(homePath(), "v.m4a");
    EXPECT_TRUE(pf::files::writeAtomic(photo, "JPEG").ok());
    EXPECT_TRUE(pf::files::writeAtomic(voice, "M4A").ok());
    server.route("POST", "/photos/LOGIC/message/add.php", reply(200, R"({"status":0})"));
  }
  // Clearing the recorded requests first makes all[0] this upload's request. Success means at
  // least one answer arrived and the first one succeeded. When nothing reached the server, an
  // empty RecordedRequest comes back so callers can still inspect it.
  kltest::RecordedRequest send(const std::string& code, const pf::Value& upload, bool* success = nullptr) {
    server.clearRequests();
    auto r = Recorder::create();
    http()->uploadItem_withInfo(r, pf::Value::dict({{"code", code}, {"url", kUrl}, {"uploadInfo", upload}}));
    EXPECT_TRUE(waitFor(r));
    if (success) *success = !r->answers.empty() && r->answers[0].success;
    auto all = server.requests();
    return all.empty() ? kltest::RecordedRequest{} : all[0];
  }
  static std::vector<Part> parts(const kltest::RecordedRequest& req) {
    std::vector<Part> out;
    for (const auto& p : req.parts) out.push_back({p.name, p.fileName, p.contentType, p.data});
    return out;
  }
  std::string photo, voice;
};

TEST_F(UploadTaskTest, FieldsAndPartsByCode) {
  // Builds a full upload record; voiceDuration is added only when dur is not null.
  auto post = [&](const pf::Value& dur) {
    auto d = pf::Value::dict({{"photoPath", photo}, {"voicePath", voice}, {"message", "看海"}, {"latitude", 31.5},
                              {"longitude", 121.25}, {"timeStamp", "1700000000"}, {"tsID", "88"}});
    if (!dur.isNull()) d.set("voiceDuration", dur);
    return d;
  };
  // The target every code posts to: kUrl's path and uid, followed by the appended identity
  // parameters.
  const std::string q = "/photos/LOGIC/message/add.php?uid=1001&uuid=U-1&channelid=ch7&appname=rovavozove&version=3.2&cuid=cu9";
  // With a timeStamp present the picture is sent as "<timeStamp>.jpg" ("1700000000.jpg"); the
  // third row has no timeStamp and keeps the file's own name "p.jpg".
  Part photoPart{"photo_file", "1700000000.jpg", "image/jpeg", "JPEG"};
  // The voice part keeps the clip's file name and is sent as audio/mp4.
  Part voicePart{"voice_file", "v.m4a", "audio/mp4", "M4A"};
  struct Row {
    const char* code;
    pf::Value upload;
    std::vector<std::pair<std::string, std::string>> fields;  // every text part, token first
    std::vector<Part> files;
  };
  // The rows show the rules per code. The voice part goes only when voice_dur is non-zero (4 sends
  // it, 0 drops it). latitude and longitude appear only when given. votingImage adds tsid right
  // after token. uploadHead sends token and the photo. The private-message and chat-room kinds
  // send only token plus one part named "data", under the file's own name.
  Row rows[] = {
      {"uploadAction", post(4),
       {{"token", "tok en"}, {"voice_dur", "4"}, {"content", "看海"}, {"latitude", "31.5"}, {"longitude", "121.25"}},
       {voicePart, photoPart}},
      {"uploadAction", post(0),
       {{"token", "tok en"}, {"voice_dur", "0"}, {"content", "看海"}, {"latitude", "31.5"}, {"longitude", "121.25"}},
       {photoPart}},
      {"uploadAction", pf::Value::dict({{"photoPath", photo}, {"voiceDuration", 0}, {"message", ""}}),
       {{"token", "tok en"}, {"voice_dur", "0"}, {"content", ""}},
       {Part{"photo_file", "p.jpg", "image/jpeg", "JPEG"}}},
      {"votingImage", post(4),
       {{"token", "tok en"}, {"tsid", "88"}, {"voice_dur", "4"}, {"content", "看海"}, {"latitude", "31.5"}, {"longitude", "121.25"}},
       {voicePart, photoPart}},
      {"uploadHead", pf::Value::dict({{"photoPath", photo}}), {{"token", "tok en"}}, {Part{"photo_file", "p.jpg", "image/jpeg", "JPEG"}}},
      {"kPrivateMsgUploadImage", post(4), {{"token", "tok en"}}, {Part{"data", "p.jpg", "image/jpeg", "JPEG"}}},
      {"ChatRoomUploadImage", post(4), {{"token", "tok en"}}, {Part{"data", "p.jpg", "image/jpeg", "JPEG"}}},
      {"ChatRoomUploadAudio", post(4), {{"token", "tok en"}}, {Part{"data", "v.m4a", "audio/mp4", "M4A"}}},
  };
  // SCOPED_TRACE tags every failure in this loop with the row's code.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    bool ok = false;
    auto req = send(row.code, row.upload, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(req.target, q);
    EXPECT_EQ(req.header("Referer"), TaskSupport::kReferer);
    EXPECT_NE(req.header("Content-Type").find("multipart/form-data; boundary="), std::string::npos);
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<Part> files;
    // Parts without a file name are text fields and the rest are files; both lists keep wire
    // order, so the comparison checks order as well as content.
    for (const auto& p : parts(req)) {
      if (p.fileName.empty()) fields.emplace_back(p.name, p.data);
      else files.push_back(p);
    }
    EXPECT_EQ(fields, row.fields);
    EXPECT_EQ(files, row.files);
  }
}

// The fixed clock makes start and finish the same instant, so each reported cost is 0.
TEST_F(UploadTaskTest, TimingRecordsAndFailureReports) {
  // Each timed kind finishes its record on success; the chat-room clip is not timed.
  clock().set(1700000000.0);
  bool ok = false;
  send("kPrivateMsgUploadImage", pf::Value::dict({{"photoPath", photo}}), &ok);
  send("ChatRoomUploadAudio", pf::Value::dict({{"voicePath", voice}}), &ok);
  EXPECT_TRUE(ok);
  // A missing file and a reply cut short both fail, each with one failure report.
  send("uploadAction", pf::Value::dict({{"photoPath", pf::files::join(homePath(), "none.jpg")}}), &ok);
  EXPECT_FALSE(ok);
  // The truncating fault cuts the reply short, so even a 200 cannot be read as a full JSON reply.
  server.fault("POST", "/photos/LOGIC/message/add.php", Fault{.truncate = true});
  send("uploadHead", pf::Value::dict({{"photoPath", photo}}), &ok);
  EXPECT_FALSE(ok);
  // Runs the main loop until it is empty, so the reports posted to the main thread are handed
  // over; waitUntilIdle then lets the monitor write its file before it is read.
  while (pf::RunLoop::main().runOnce()) {
  }
  PVCMonitorManager::sharedInstance()->waitUntilIdle();
  // One line for the timed private-message upload and one failure line per failed upload. The
  // untimed chat-room clip adds none.
  EXPECT_EQ(PVCMonitorManager::readFile().value_or(""),
            "module=op&op_key=UploadImageSixin&cost=0&result=0\n"
            "module=op&op_key=UploadImageFailure&cost=0&result=1\n"
            "module=op&op_key=UploadImageFailure&cost=0&result=1\n");
  // The failed uploads left their timing record open.
  EXPECT_TRUE(RecordManage::instance()->recordInfo().has("UploadImageDating"));
}

// A log upload passes when the reply is a plain-text 200 "ok", not JSON, and it sends the bytes
// unchanged as one part named "monitor" with file name "file".
TEST_F(UploadTaskTest, LogUploadSendsTheMonitorPartAsIs) {
  server.route("POST", "/or/api/get", reply(200, "ok", "text/plain"));
  auto r = Recorder::create();
  pf::Bytes log = {0x1f, 0x8b, 0, 1, 2};
  http()->uploadLog_withInfo(r, pf::Value::dict({{"url", "http://monitor.tolvan.example/or/api/get"}, {"logData", log}}));
  ASSERT_TRUE(waitFor(r));
  EXPECT_TRUE(r->answers[0].success);
  auto req = server.requests().at(0);
  EXPECT_EQ(req.target, "/or/api/get");
  // Exactly one part; nothing is added beside the log data.
  ASSERT_EQ(req.parts.size(), 1u);
  EXPECT_EQ(req.parts[0].name, "monitor");
  EXPECT_EQ(req.parts[0].fileName, "file");
  EXPECT_EQ(req.parts[0].data, std::string(log.begin(), log.end()));
}

}  // namespace
