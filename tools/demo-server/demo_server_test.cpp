/*
 * Runs the demo server in-process on a loopback port, with a fresh server and data folder for each
 * test. Most requests go through the platform HTTP client, and the shared host map sends every
 * host name to that port. SetUp writes a small reply, a picture, a voice file and a file outside
 * the data folder; tests add their own files before their requests. Lower-level checks use
 * httplib's client or a raw socket, and one test parses the real demo replies without any server.
 * TearDown stops the server and joins its thread before removing the folder.
 */
#include "tools/demo-server/demo_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/core/json.h"
#include "platform/core/value.h"
#include "platform/net/host_map.h"
#include "platform/net/http_client.h"
#include "platform/net/request.h"

namespace {

namespace fs = std::filesystem;
using pf::net::HostMap;
using pf::net::HttpClient;
using pf::net::Request;

// Creates the parent folders first, so a fixture can name any nested path in one call.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The demo server on a small data folder of its own, reached through the host map under the
// names the app has compiled in.
class DemoServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of the suite from sharing a folder.
    base = fs::temp_directory_path() / ("demo_server_test_" + std::to_string(::getpid()));
    root = base / "demo";
    write(root / "replies/photos/LOGIC/misc/setup.php.json", R"({"status":0,"servertime":"${now}","later":"${now+3600}","earlier":"${now-60}","odd":"${now*2}"})");
    write(root / "pictures/3001.png", std::string("\x89PNG\r\n\x1a\n pixels", 15));
    write(root / "files/voice/5001.wav", "RIFF tone");
    // Written beside the data folder rather than inside it, so the path tests can try to reach it.
    write(base / "secret.txt", "not served");
    log = std::tmpfile();
    // install comes before binding, which its own comment requires for TCP_NODELAY.
    demo::install(server, root, log);
    server.set_keep_alive_max_count(1);  // so that stop() does not wait for idle connections
    // Binding first gives the chosen port before the listening thread starts.
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
    // Waits up to five seconds for the listener; the assertion below stops the test if it never
    // starts.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.is_running() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(server.is_running());
    // The shared map is reset and every name is pointed at this server, so the app's compiled-in
    // host names reach it.
    HostMap::shared().clear();
    HostMap::shared().setLocalOnly(true);
    HostMap::shared().mapAll("127.0.0.1:" + std::to_string(port));
  }
  void TearDown() override {
    // Stopping and joining first keeps the server from reading files while the folder is removed.
    server.stop();
    if (thread.joinable()) thread.join();
    client->shutdown();
    // Clearing the shared map keeps later tests from inheriting this port.
    HostMap::shared().clear();
    if (log) std::fclose(log);
    fs::remove_all(base);
  }
  std::shared_ptr<Request> get(const std::string& url) {
    auto r = Request::create(url);
    client->perform(r);
    return r;
  }
  std::string logText() {
    // The logger writes through the same FILE, so a flush and a rewind let every line be read from
    // the start.
    std::fflush(log);
    std::rewind(log);
    std::string out;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, log)) out.append(buf, n);
    return out;
  }

  fs::path base, root;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::FILE* log = nullptr;
  std::shared_ptr<HttpClient> client = HttpClient::create();
};

TEST_F(DemoServerTest, EndpointScriptsAnswerFromTheirReplyFiles) {
  auto r = Request::create("http://app.kalimora.example/photos/LOGIC/misc/setup.php?uuid=1&cuid=2");
  r->addField("token", "");
  client->perform(r);
  ASSERT_FALSE(r->failed()) << r->error().message;
  EXPECT_EQ(r->status(), 200);
  auto reply = pf::json::parse(r->response().text());
  ASSERT_TRUE(reply.ok()) << r->response().text();
  // servertime is the bare ${now}, a fractional count of seconds, and 60 seconds of tolerance
  // covers a slow run.
  double servertime = std::stod((*reply)["servertime"].description());
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(servertime, now, 60);
  // Times relative to now, in whole seconds; anything else after "${now" stays as it is.
  EXPECT_NEAR(std::stod((*reply)["later"].description()), now + 3600, 60);
  EXPECT_NEAR(std::stod((*reply)["earlier"].description()), now - 60, 60);
  // "${now*2}" has no sign-and-digits offset, so expandNow leaves it untouched.
  EXPECT_EQ((*reply)["odd"].description(), "${now*2}");

  // An empty query after '?' still finds no reply file, so the 404 failure envelope comes back.
  auto unknown = get("http://app.kalimora.example/photos/LOGIC/misc/nothing.php?");
  EXPECT_EQ(unknown->status(), 404);
  auto envelope = pf::json::parse(unknown->response().text());
  ASSERT_TRUE(envelope.ok());
  EXPECT_EQ((*envelope)["status"].description(), "-1");
}

TEST_F(DemoServerTest, LoginKnowsTheDemoAccountAndANewcomerAfterItsNickname) {
  auto login = [&](const std::string& body) {
    // The URL's query carries no login fields, because the server reads them only from the POST
    // body.
    auto r = Request::create("http://app.kalimora.example/photos/LOGIC/user/login2.php?&cuid=c&appname=a");
    r->setMethod("POST");
    r->setBody(pf::Bytes(body.begin(), body.end()));
    client->perform(r);
    auto reply = pf::json::parse(r->response().text());
    return reply.ok() ? *reply : pf::Value();
  };
  auto demo = login("user_name=demo&token=z&zquss=z&loginfrom=tolvan");
  EXPECT_EQ(demo["status"].description(), "0");
  EXPECT_EQ(demo["is_exist"].description(), "1");
  EXPECT_EQ(demo["uid"].asText(), "10001");
  EXPECT_EQ(login("user_name=newcomer&token=z&zquss=z&loginfrom=tolvan")["is_exist"].description(), "0");
  // The percent-encoded nickname includes a quote and an ampersand. It tests formFields' decoding
  // on the way in and jsonText's escaping on the way back.
  auto named = login("user_name=newcomer&token=z&zquss=z&loginfrom=tolvan&nick_name=%E8%B7%AF%E4%BA%BA%22%26&sex=1");
  EXPECT_EQ(named["is_exist"].description(), "1");
  EXPECT_EQ(named["uid"].asText(), "10002");
  EXPECT_EQ(named["nick_name"].asText(), "路人\"&");
  // Any other user name gets status -1.
  EXPECT_EQ(login("user_name=stranger")["status"].description(), "-1");
}

TEST_F(DemoServerTest, QueryParametersChooseTheReply) {
  write(root / "replies/photos/LOGIC/toplist/get2.php.json", R"({"status":0,"data":[]})");
  write(root / "replies/photos/LOGIC/toplist/get2.php@reqtype=charm.json", R"({"status":0,"page":"charm"})");
  write(root / "replies/photos/LOGIC/toplist/get2.php@startid=60.json", R"({"status":0,"page":"second"})");
  // A file outside the data folder, which the ".." case must not reach.
  write(base / "outside.json", R"({"page":"outside"})");
  struct Case {
    const char* query;
    const char* page;
  } cases[] = {
      {"uid=7&startid=-1&reqno=60&reqtype=charm", "charm"},
      {"uid=7&startid=60&reqno=60&reqtype=charm", "second"},  // the first parameter with a variant wins
      {"uid=7&startid=-1&reqno=40&reqtype=hot", ""},
      {"reqtype=../../../outside", ""},
      {"", ""},
  };
  // Two parameters together choose before either alone; one path serves two lists.
  write(root / "replies/photos/LOGIC/toplist/get2.php@reqtype=charm+start=0.json", R"({"status":0,"page":"charm first"})");
  // Each query here is checked against the pair file reqtype=charm+start=0 before any single
  // variant.
  const Case pairs[] = {
      {"uid=7&reqtype=charm&start=0&reqno=20", "charm first"},
      {"uid=7&reqtype=charm&start=20&reqno=20", "charm"},  // a later page: the one-parameter variant
      {"uid=7&start=0&reqtype=charm", "charm"},            // the pair is named in the request's order
  };
  // For "uid=7&start=0&reqtype=charm" the only candidate pair is start=0+reqtype=charm, which has
  // no file, so the single reqtype=charm variant answers.
  for (const auto& c : pairs) {
    SCOPED_TRACE(c.query);
    auto r = get(std::string("http://app.kalimora.example/photos/LOGIC/toplist/get2.php?") + c.query);
    ASSERT_EQ(r->status(), 200);
    auto reply = pf::json::parse(r->response().text());
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ((*reply)["page"].asText(), c.page);
  }
  // In the first query, reqtype=charm is reached after uid, startid and reqno have no file. The
  // third query has no variant and gets the plain reply, which has no page. The fourth query's
  // pair holds '/' and "..", is dropped, and also gets the plain reply.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto r = get(std::string("http://app.kalimora.example/photos/LOGIC/toplist/get2.php?") + c.query);
    ASSERT_EQ(r->status(), 200);
    auto reply = pf::json::parse(r->response().text());
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ((*reply)["page"].asText(), c.page);
  }
}

TEST_F(DemoServerTest, TwoQueryParametersChooseTheReplyBeforeOne) {
  // The plain reply, a single-parameter variant on each of reqtype and startid, and two pair
  // variants.
  write(root / "replies/photos/LOGIC/message/get_wall.php.json", R"({"page":"hall"})");
  write(root / "replies/photos/LOGIC/message/get_wall.php@reqtype=follow.json", R"({"page":"follow end"})");
  write(root / "replies/photos/LOGIC/message/get_wall.php@reqtype=follow+startid=-1.json", R"({"page":"follow 1"})");
  write(root / "replies/photos/LOGIC/message/get_wall.php@reqtype=follow+startid=3017.json", R"({"page":"follow 2"})");
  write(root / "replies/photos/LOGIC/message/get_wall.php@startid=-1.json", R"({"page":"first"})");
  struct Case {
    const char* query;
    const char* page;
  } cases[] = {
      {"reqtype=follow&startid=-1&reqno=20&uid=10001", "follow 1"},
      {"reqtype=follow&startid=3017&reqno=20&uid=10001", "follow 2"},
      {"reqtype=follow&startid=3005&reqno=20&uid=10001", "follow end"},
      {"startid=-1&reqtype=follow", "first"},  // the pair in another order is not that variant
      {"reqtype=common&uid=-1&startid=-1", "first"},
      {"reqtype=common&startid=3017", "hall"},
      {"reqtype=follow+startid=-1", "hall"},  // a '+' in the query names no variant
  };
  // "reqtype=common&startid=3017" has no pair file and no startid=3017 file, so the plain hall
  // reply answers. "reqtype=follow+startid=-1" is a single pair holding '+', dropped before any
  // lookup.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto r = get(std::string("http://app.kalimora.example/photos/LOGIC/message/get_wall.php?") + c.query);
    ASSERT_EQ(r->status(), 200);
    auto reply = pf::json::parse(r->response().text());
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ((*reply)["page"].asText(), c.page);
  }
}

TEST_F(DemoServerTest, PicturesByIdOnEveryPictureHostAndStaticFiles) {
  // The same 15 bytes that SetUp wrote to pictures/3001.png.
  const std::string png("\x89PNG\r\n\x1a\n pixels", 15);
  struct Case {
    const char* url;
    int status;
    std::string body;
  } cases[] = {
      {"http://img.kalimora.example/it//u=3001&fm=17", 200, png},
      {"http://imgcomp.kalimora.example/resize.php?&rovavozove_image&wh_rate=null&appname=rovavozove"
       "&size=b100_100&quality=90&sec=1&di=0f&cuid=u9&src=http://img.kalimora.example/it//u=3001&fm=17",
       200, png},
      {"http://voice.kalimora.example/voice/5001.wav", 200, "RIFF tone"},
      {"http://img.kalimora.example/it//u=3999&fm=17", 404, "not found\n"},
      {"http://img.kalimora.example/%2e%2e/secret.txt", 400, R"({"status":-1,"desc":"bad path"})"},
      {"http://img.kalimora.example/voice/..%2F..%2Fsecret.txt", 400, R"({"status":-1,"desc":"bad path"})"},
  };
  // Both picture URLs find id 3001 and, with no .jpg, serve the .png. Id 3999 has no file and
  // matches no static file, so 404. The two escaped paths decode to ".." segments and get 400.
  for (const auto& c : cases) {
    auto r = get(c.url);
    ASSERT_FALSE(r->failed()) << c.url << ": " << r->error().message;
    EXPECT_EQ(r->status(), c.status) << c.url;
    EXPECT_EQ(r->response().text(), c.body) << c.url;
  }
}

TEST_F(DemoServerTest, LogsOneLineARequestInTheFormScriptsRead) {
  get("http://img.kalimora.example/it//u=3001&fm=17");
  get("http://app.kalimora.example/photos/LOGIC/misc/setup.php?a=1");
  // The server logs a request after its answer is on the wire; once stopped, every line is in.
  server.stop();
  thread.join();
  std::string text = logText();
  // Two requests give exactly two lines, and the picture line ends with its 15-byte body size.
  std::regex line(R"(\d\d:\d\d:\d\d GET img\.kalimora\.example/it//u=3001&fm=17 -> 200 15
\d\d:\d\d:\d\d GET app\.kalimora\.example/photos/LOGIC/misc/setup\.php\?a=1 -> 200 \d+
)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

// The server's end of a connection, found among this process's sockets by its two ports.
int acceptedSocket(int serverPort, int clientPort) {
  // Reads this process's open descriptors. Anything that is not an IPv4 socket fails getsockname
  // or the family check and is skipped.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t n = sizeof local, m = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) != 0 || local.sin_family != AF_INET) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &m) != 0) continue;
    // The client's own socket has the same two ports the other way round, so only the accepted end
    // matches.
    if (ntohs(local.sin_port) == serverPort && ntohs(peer.sin_port) == clientPort) return fd;
  }
  // Stays -1 until the server has accepted, which is why the caller polls.
  return -1;
}

// Headers and body leave in two writes; with Nagle's algorithm on, the body of every request on
// a reused connection would wait for the client's delayed acknowledgement.
TEST_F(DemoServerTest, AcceptedConnectionsSendWithoutDelay) {
  // A raw socket lets the test see the accepted connection before any request is sent.
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  sockaddr_in mine{};
  socklen_t n = sizeof mine;
  ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&mine), &n), 0);
  int accepted = -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls for up to five seconds, because the server accepts on its own thread.
  while ((accepted = acceptedSocket(port, ntohs(mine.sin_port))) < 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  ASSERT_GE(accepted, 0) << "the server did not accept";
  int nodelay = 0;
  socklen_t size = sizeof nodelay;
  // The accepted socket must carry TCP_NODELAY, which it inherits from the listening socket.
  ASSERT_EQ(::getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size), 0);
  EXPECT_NE(nodelay, 0);
  ::close(client);
}

TEST(DemoData, EveryReplyIsJson) {
  // Reads the real demo data in the folder named by KL_DEMO_ROOT, with no server running.
  fs::path replies = fs::path(KL_DEMO_ROOT) / "replies";
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(replies)) {
    // Pages (.html) are served as they are.
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // ${now} stands inside a text where the server puts the time.
    auto parsed = pf::json::parse(text);
    EXPECT_TRUE(parsed.ok()) << entry.path() << ": " << parsed.error().message;
    ++count;
  }
  // At least one file must have been checked, so an empty or wrong folder cannot pass.
  EXPECT_GT(count, 0);
}

}  // namespace

namespace {

// Builds a multipart body with boundary "B". Each separator begins with CRLF, so a value never
// carries a trailing line break. `end` supplies the closing boundary or leaves it out.
std::string form(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& end) {
  std::string body = "--B\r\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) body += "\r\n--B\r\n";
    body += "Content-Disposition: form-data; name=\"" + fields[i].first + "\"\r\n\r\n" + fields[i].second;
  }
  return body + end;
}

}  // namespace

TEST_F(DemoServerTest, TheFeedbackFormIsCheckedRaw) {
  const std::string body = form({{"appname", "fotrela"}, {"appversion", "1.0"}, {"uuid", "B"}, {"os", "6.1"},
                                 {"dev", "iPhone4,1"}, {"time", "1"}, {"content", "好"}, {"contact", ""}},
                                "\r\n--B--\r\n");
  // Renaming the first field makes checkFeedback report the name it expected.
  auto swapped = body;
  swapped.replace(swapped.find("appname"), 7, "appnamx");
  auto empty = body;
  // The seven bytes are the blank line plus the three UTF-8 bytes of the content, so the content
  // ends up empty.
  empty.replace(empty.find("\r\n\r\n好"), 7, "\r\n\r\n");
  // The second body drops the final "--\r\n" and adds "\r\n", so it ends on an opening boundary
  // with no closing one, which the reader treats as incomplete.
  for (const auto& [text, status] : {std::pair{body, 200}, std::pair{body.substr(0, body.size() - 4) + "\r\n", 400},
                                     std::pair{swapped, 400}, std::pair{empty, 400}}) {
    auto r = Request::create("http://app.kalimora.example/feedback.php");
    r->setMethod("POST");
    // The boundary must match the "B" that form writes.
    r->setHeader("Content-Type", "multipart/form-data; boundary=B");
    r->setBody(pf::Bytes(text.begin(), text.end()));
    client->perform(r);
    EXPECT_EQ(r->status(), status) << r->response().text();
  }
}

TEST_F(DemoServerTest, APageScriptAnswersHTML) {
  // Only a page exists, with no JSON reply, and it is served as HTML with its UTF-8 bytes intact.
  write(root / "replies/photos/LOGIC/misc/get_quessarn.php.html", "<html>推荐</html>");
  auto r = get("http://app.kalimora.example/photos/LOGIC/misc/get_quessarn.php?&version=1");
  EXPECT_EQ(r->status(), 200);
  EXPECT_EQ(r->response().header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r->response().text(), "<html>推荐</html>");
}

TEST_F(DemoServerTest, TheForumAnswersItsPageAndItsForms) {
  // The keyword holds a CDATA closing sequence, which the expected text shows split across two
  // CDATA sections.
  auto page = get("http://forum.kalimora.example/mo/f?kw=%E7%BB%B4]]%3E&tn=wiseFRSXML");
  ASSERT_EQ(page->status(), 200);
  EXPECT_NE(page->response().text().find("<fname><![CDATA[维]]]]><![CDATA[>]]></fname>"), std::string::npos)
      << page->response().text();
  auto post = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
    auto r = Request::create("http://forum.kalimora.example/mo/" + path);
    for (auto& [k, v] : fields) r->addField(k, v);
    client->perform(r);
    auto reply = pf::json::parse(r->response().text());
    return reply.ok() ? *reply : pf::Value();
  };
  EXPECT_EQ(post("f/like/commit/add", {{"fid", "1"}})["no"].description(), "0");
  // The new thread's id is accepted by a reply post, while thread 1 gets a "no" of 4.
  auto thread = post("f/commit/thread/add", {{"fid", "1"}});
  EXPECT_EQ(thread["no"].description(), "0");
  const std::string id = thread["data"]["thread_id"].asText();
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(post("f/commit/post/add", {{"tid", id}})["no"].description(), "0");
  EXPECT_EQ(post("f/commit/post/add", {{"tid", "1"}})["no"].description(), "4");
}

TEST_F(DemoServerTest, MediaFilesAnswerRangesAndSaySo) {
  write(root / "files/live/seg-000.ts", "0123456789");
  // httplib's own client reaches the port directly, without the host map, and can send a Range
  // header.
  httplib::Client http("127.0.0.1", port);
  auto whole = http.Get("/live/seg-000.ts");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp2t");
  EXPECT_EQ(whole->body, "0123456789");
  // "bytes=4-" of a ten-byte file gives 206 with bytes 4 to 9.
  auto part = http.Get("/live/seg-000.ts", {{"Range", "bytes=4-"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 4-9/10");
  EXPECT_EQ(part->body, "456789");
  // Pictures found by id also go through serveMedia, so they carry the same header.
  auto picture = http.Get("/it//u=3001&fm=17");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->get_header_value("Accept-Ranges"), "bytes");
}
