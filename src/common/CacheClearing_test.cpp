// Clearing the cache as the user does, from the settings row, on a launched app against the
// fixture server, while a chat photo waits to be sent again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "account/LoginManage.h"
#include "app/AppLaunchTestFixture.h"
#include "app/MainControl.h"
#include "app/SettViewController.h"
#include "camera/IF.h"
#include "common/FileOperation.h"
#include "messages/KLPrivateCell.h"
#include "messages/KLPrivateMsgDetailViewController.h"
#include "model/CommentEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"

namespace {

using apptest::reply;

// The three chat endpoints are routed as POST to the Conversation below by the fixture's
// constructor.
constexpr char kGetPm[] = "/photos/LOGIC/privatemessage/get_pm.php";
constexpr char kAddPm[] = "/photos/LOGIC/privatemessage/add_pm.php";
constexpr char kUpload[] = "/photos/LOGIC/privatemessage/upload.php";
constexpr char kMe[] = "10001";
constexpr char kPeer[] = "42";

// The conversation on the server's side: a greeting, then the photos sent. A photo reads sending
// (class 1) until its upload, then sent (2), or failed (4) when the upload fails.
struct Conversation {
  // rid and pid are what the server's messages report, and kind is the class value: 1 sending, 2
  // sent, 4 failed, 0 for the peer's greeting.
  struct Photo {
    long long rid;
    std::string pid;
    int kind;
  };
  // Every member that reads or changes photos or uploadsFail takes this lock first.
  std::mutex lock;
  std::vector<Photo> photos;
  bool uploadsFail = false;

  // Only the greeting (kind 0) gets text, only a message with a pid lists it, and only a sent
  // photo (kind 2) carries an image_contsign built from its pid.
  static std::string json(long long rid, const std::string& uid, int kind, const std::string& pid) {
    std::string out = R"({"rid":")" + std::to_string(rid) + R"(","uid":")" + uid + R"(","content":")" +
                      (kind ? "" : "你好") + R"(","create_time":"2026-12-13 10:10:00","class":")" +
                      std::to_string(kind) + "\"";
    if (!pid.empty()) out += R"(,"pid":")" + pid + "\"";
    if (kind == 2) out += R"(,"image_contsign":"6)" + pid + "\"";
    return out + "}";
  }
  // Only a request whose startid is negative gets messages: the photos newest first, then the
  // greeting. Any later page is empty with return_num 0; with two photos the first page reports 3.
  kltest::Reply page(const kltest::RecordedRequest& r) {
    std::lock_guard<std::mutex> hold(lock);
    std::string data;
    if (std::stoll(r.queryValue("startid")) < 0) {
      for (auto it = photos.rbegin(); it != photos.rend(); ++it) data += json(it->rid, kMe, it->kind, it->pid) + ",";
      data += json(1, kPeer, 0, "");
    }
    const int count = data.empty() ? 0 : static_cast<int>(photos.size()) + 1;
    return reply(200, R"({"status":0,"return_num":)" + std::to_string(count) + R"(,"data":[)" + data +
                          R"(],"user":[{"uid":"10001","nick_name":"我","head":"11"},{"uid":"42","nick_name":"小鹿","head":"12"}]})");
  }
  kltest::Reply added(const kltest::RecordedRequest&) {
    std::lock_guard<std::mutex> hold(lock);
    // Ids follow the count of photos already added, so the first photo is rid 1000 and pid 801,
    // the second rid 1001 and pid 802. Each starts as sending.
    const long long rid = 1000 + static_cast<long long>(photos.size());
    photos.push_back({rid, std::to_string(801 + photos.size()), 1});
    return reply(200, R"({"status":0,"data":)" + json(rid, kMe, 1, photos.back().pid) + "}");
  }
  kltest::Reply uploaded(const kltest::RecordedRequest& r) {
    std::lock_guard<std::mutex> hold(lock);
    const std::string pid = r.queryValue("pid");
    auto photo = std::find_if(photos.begin(), photos.end(), [&](const Photo& p) { return p.pid == pid; });
    if (photo == photos.end()) return reply(200, R"({"status":1,"desc":"照片不存在"})");
    // The record changes before the reply, so a failed upload shows as class 4 on every later
    // page.
    photo->kind = uploadsFail ? 4 : 2;
    if (uploadsFail) return reply(500, "");
    // insert(1, ...) puts the status right after the opening brace of the sent photo's JSON.
    return reply(200, json(photo->rid, kMe, 2, pid).insert(1, R"("status":0,)"));
  }
  void failUploads(bool fail) {
    std::lock_guard<std::mutex> hold(lock);
    uploadsFail = fail;
  }
};

class CacheClearingTest : public apptest::LaunchTest {
 protected:
  CacheClearingTest() {
    server.route("POST", kGetPm, [this](const kltest::RecordedRequest& r) { return talk.page(r); });
    server.route("POST", kAddPm, [this](const kltest::RecordedRequest& r) { return talk.added(r); });
    server.route("POST", kUpload, [this](const kltest::RecordedRequest& r) { return talk.uploaded(r); });
  }
  // The session is set before launch; run(3) then waits out the heads-up message of the empty
  // wall.
  void start() {
    LoginManage::instance()->setSession(kMe, "demo", "token-1", "tolvan");
    launch();
    window = delegate->window();
    window->layoutIfNeeded();
    settleAll();
    run(3);  // the empty wall's heads-up message goes
  }
  // run(0) and settleAll let the pushed chat load its conversation before layout, so its rows
  // exist when the caller looks.
  std::shared_ptr<KLPrivateMsgDetailViewController> openChat() {
    auto conversation = PrivateMsgListEntity::create();
    conversation->userEntity->uid = kPeer;
    conversation->userEntity->nickname = "小鹿";
    conversation->toUid = kPeer;
    auto chat = KLPrivateMsgDetailViewController::init();
    chat->setPrivateMsgListEntity(conversation);
    delegate->navigationController()->pushViewController(chat, false);
    run(0);
    settleAll();
    window->layoutIfNeeded();
    return chat;
  }
  void closeChat() {
    delegate->navigationController()->popViewControllerAnimated(false);
    run(0);
    settleAll();
  }
  // An ASSERT failing here returns from this helper only; gtest still marks the test failed. Row 3
  // is scrolled into view first so that it has a cell to tap.
  void clearTheCache() {
    auto main = delegate->mainController();
    main->selectTagIndex(MainTabSettings);
    auto settings = std::dynamic_pointer_cast<SettViewController>(main->controllers()[MainTabSettings]);
    ASSERT_TRUE(settings);
    window->layoutIfNeeded();
    settleAll();
    run(3);  // heads-up messages go
    settings->listView()->scrollToRowAtIndexPath({0, 3}, pf::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    auto row = settings->listView()->cellForRowAtIndexPath({0, 3});
    ASSERT_TRUE(row);
    ASSERT_EQ(row->textLabel()->text(), "清除缓存");
    ASSERT_TRUE(window->tapView(row));
  }
  // Null when the row's cell is not a KLPrivateCell.
  std::shared_ptr<KLPrivateCell> cellAt(KLPrivateMsgDetailViewController& chat, int row) {
    chat.tableView()->scrollToRowAtIndexPath({0, row}, pf::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    return std::dynamic_pointer_cast<KLPrivateCell>(chat.tableView()->cellForRowAtIndexPath({0, row}));
  }
  // The status label is found by its tag among the picture button's subviews; "" when there is
  // none.
  static std::string statusText(KLPrivateCell& cell) {
    for (const auto& sub : cell.btnPicture()->subviews())
      if (sub->tag() == PhotoStatusLabelTag) return std::static_pointer_cast<pf::Label>(sub)->text();
    return "";
  }
  // -1 when no message in the list has that pid.
  static int rowOfPid(const KLPrivateMsgDetailViewController& chat, const std::string& pid) {
    const auto& list = chat.arrayData();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i]->pid == pid) return static_cast<int>(i);
    return -1;
  }
  // A file that cannot be read reads as empty, so a missing copy fails the comparisons below.
  static std::string bytesOf(const std::string& path) {
    auto bytes = pf::files::read(path);
    return bytes.ok() ? bytes.value() : std::string();
  }

  Conversation talk;
};

TEST_F(CacheClearingTest, AFailedChatPhotoKeepsItsOnlyCopyAndIsSentAgainFromIt) {
  start();
  auto chat = openChat();
  // One photo goes; the next one's upload fails.
  chat->uploadImage(pf::Image::create(64, 48, 1.0, pf::Color(0xFF22AA44u)));
  ASSERT_TRUE(waitForRequests(kUpload, 1));
  settleAll();
  talk.failUploads(true);
  chat->uploadImage(pf::Image::create(48, 64, 1.0, pf::Color(0xFF3366CCu)));
  ASSERT_TRUE(waitForRequests(kUpload, 2));
  settleAll();
  // Local copies are named by pid: 801 was uploaded, 802 failed.
  const std::string sent = KLPrivateMsgDetailViewController::localPhotoPath("801");
  const std::string failed = KLPrivateMsgDetailViewController::localPhotoPath("802");
  ASSERT_TRUE(pf::files::exists(sent));
  ASSERT_TRUE(pf::files::exists(failed));
  const std::string copy = bytesOf(failed);
  ASSERT_FALSE(copy.empty());
  closeChat();

  const std::string caches = pf::AppHome::caches();
  // Files in the image and audio caches, which the clearing must remove along with the sent
  // photo's copy.
  std::ofstream(caches + "/ImageCache/a.jpg") << "jpg";
  std::ofstream(caches + "/audio/played.m4a") << "a clip";
  clearTheCache();
  EXPECT_EQ(hudText(), SettViewController::kCacheClearedMessage);
  for (const std::string& gone : {caches + "/ImageCache/a.jpg", caches + "/audio/played.m4a", sent})
    EXPECT_FALSE(std::filesystem::exists(gone)) << gone << " (a sent photo's copy is plain cache)";
  // The failed photo's copy must survive unchanged, because a retry sends it from this file.
  ASSERT_TRUE(pf::files::exists(failed)) << "the failed photo's only copy";
  EXPECT_EQ(bytesOf(failed), copy);
  run(3);

  // Opened again, the conversation shows the photo failed; a tap sends it again from its copy.
  talk.failUploads(false);
  chat = openChat();
  const int row = rowOfPid(*chat, "802");
  ASSERT_GE(row, 0);
  // The server marked 802 as 4 when its upload failed, and the reopened chat reads that from the
  // first page.
  ASSERT_EQ(chat->arrayData()[static_cast<std::size_t>(row)]->classType, "4");
  auto cell = cellAt(*chat, row);
  ASSERT_TRUE(cell);
  EXPECT_EQ(statusText(*cell), "点击重传");
  ASSERT_TRUE(window->tapView(cell->btnPicture()));
  ASSERT_TRUE(waitForRequests(kUpload, 3));
  settleAll();
  // The retry takes its picture from the kept copy, not from the camera.
  EXPECT_EQ(chat->cameraRequests(), 0) << "nothing to take again";
  const auto again = requestsTo(kUpload).at(2);
  EXPECT_EQ(again.queryValue("pid"), "802");
  ASSERT_TRUE(again.part("data"));
  // The uploaded data must equal the compressed form of the decoded copy, so the same picture goes
  // out again.
  EXPECT_EQ(again.part("data")->data, IF::compressedDataFromImage(pf::Image::decode(copy)));
  EXPECT_EQ(chat->arrayData()[static_cast<std::size_t>(row)]->classType, "2");
  // Sent at last, its copy is plain cache too.
  EXPECT_EQ(FileOperation::keptCacheFiles(), std::vector<std::string>{});
  closeChat();
}

}  // namespace
