/*
 * Answers the private-message scripts and their uploaded pictures from one in-memory State,
 * choosing a branch by script name under the State mutex. Conversations are created lazily by
 * talkWith; the blacklist is seeded by the first script call after start or reset. A photo passes
 * through three steps. add_pm.php creates a pending message with a pid. upload.php finds it by
 * pid, stores the bytes under a new picture id and marks it delivered. burn.php marks it burnt.
 * The picture id is later served by the first branch of servePrivate.
 */
#include "tools/demo-server/demo_private.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/demo-server/demo_server.h"

namespace demo {
namespace {

constexpr char kPrefix[] = "/photos/LOGIC/privatemessage/";
// The uid treated as the signed-in user; a message with any other uid came from the peer.
constexpr char kMe[] = "10001";

struct Message {
  long long rid = 0;
  std::string uid;
  std::string content;
  std::string time;
  long long pid = 0;  // photos only
  // Sent as the message's "class" field.
  int kind = 0;       // 0 text, 1 pending, 2 delivered, 3 burnt, 4 failed
  // Picture id returned as image_contsign, set by seeding or by upload.php.
  std::string picture;
};

struct Peer {
  std::string uid, nick, head;
};

struct State {
  std::mutex lock;
  std::map<std::string, std::vector<Message>> talks;  // by peer uid, oldest first
  // Kept apart from talks, so a conversation emptied by deleteall.php or del_pms.php is not seeded
  // again on its next use.
  std::set<std::string> started;                      // peers whose conversation was made
  std::vector<Peer> blacklist;
  std::map<std::string, std::string> uploads;  // picture id -> bytes
  // resetPrivate leaves these counters alone, so ids keep rising across resets.
  long long nextRid = 5000;
  long long nextPid = 800;
  long long nextPicture = 990000;
  bool seeded = false;
};

State& state() {
  static State s;
  return s;
}

Peer peerOf(const std::string& uid) {
  static const std::map<std::string, std::pair<std::string, std::string>> known = {
      {"4001", {"晴天小猪", "4001"}}, {"4002", {"糖果屋", "4002"}}, {"4003", {"阿狸", "4003"}},
      {"4005", {"夏天的风", "4005"}}, {"4006", {"米粒", "4006"}}, {"4007", {"小鹿乱撞", "4007"}}};
  // An unknown uid gets a made-up nick and the shared head picture id 4004.
  if (auto at = known.find(uid); at != known.end()) return {uid, at->second.first, at->second.second};
  return {uid, "聊友" + uid, "4004"};
}

std::string userJson(const Peer& p) {
  return R"({"uid":)" + jsonText(p.uid) + R"(,"nick_name":)" + jsonText(p.nick) + R"(,"head":)" + jsonText(p.head) +
         R"(,"role":"0","title":"0"})";
}

std::string messageJson(const Message& m, const std::string& peer) {
  // touid is the other party: the peer when kMe sent the message, kMe otherwise.
  std::string out = R"({"rid":")" + std::to_string(m.rid) + R"(","uid":")" + m.uid + R"(","touid":")" +
                    (m.uid == kMe ? peer : std::string(kMe)) + R"(","content":)" + jsonText(m.content) +
                    R"(,"create_time":)" + jsonText(m.time) + R"(,"class":")" + std::to_string(m.kind) + "\"";
  if (m.pid) out += R"(,"pid":")" + std::to_string(m.pid) + "\"";
  if (!m.picture.empty()) out += R"(,"image_contsign":")" + m.picture + "\"";
  return out + "}";
}

// A conversation at its first use: a greeting an hour ago, a reply, a delivered photo from the
// peer and a last word.
std::vector<Message>& talkWith(State& s, const std::string& peer) {
  // operator[] creates an empty conversation on first lookup.
  auto& talk = s.talks[peer];
  if (s.started.insert(peer).second) {
    const std::time_t now = std::time(nullptr);
    talk.push_back({s.nextRid++, peer, "你好呀[微笑]", serviceTime(now - 3600), 0, 0, {}});
    talk.push_back({s.nextRid++, kMe, "你好，很高兴认识你", serviceTime(now - 3500), 0, 0, {}});
    // The seeded photo is already delivered (kind 2), uses the fixed picture id 3005 and takes the
    // next pid.
    talk.push_back({s.nextRid++, peer, "", serviceTime(now - 1800), s.nextPid++, 2, "3005"});
    talk.push_back({s.nextRid++, peer, "这是我昨天拍的，按住看看吧", serviceTime(now - 1790), 0, 0, {}});
  }
  return talk;
}

void seed(State& s) {
  // Runs once until resetPrivate clears the flag, so blacklist changes survive later requests.
  if (s.seeded) return;
  s.seeded = true;
  for (const char* uid : {"4005", "4006", "4007"}) s.blacklist.push_back(peerOf(uid));
}

void answer(httplib::Response& res, const std::string& body) { res.set_content(body, "application/json; charset=utf-8"); }

// Falls back both when the key is missing and when its value does not start with a number.
long long number(const httplib::Request& req, const char* key, long long fallback) {
  if (!req.has_param(key)) return fallback;
  try {
    return std::stoll(req.get_param_value(key));
  } catch (...) {
    return fallback;
  }
}

// Scans every conversation; pids are unique across them because they all come from nextPid.
Message* findPid(State& s, long long pid) {
  for (auto& [peer, talk] : s.talks)
    for (auto& m : talk)
      if (m.pid == pid) return &m;
  return nullptr;
}

}  // namespace

void resetPrivate() {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.talks.clear();
  s.started.clear();
  s.blacklist.clear();
  s.uploads.clear();
  s.seeded = false;
}

bool servePrivate(const httplib::Request& req, httplib::Response& res) {
  auto& s = state();
  // A picture id is answered only when it was uploaded here; any other id falls through to the
  // rest of the server.
  if (std::string id = pictureId(req.target); !id.empty()) {
    std::lock_guard<std::mutex> hold(s.lock);
    auto at = s.uploads.find(id);
    if (at == s.uploads.end()) return false;
    res.set_content(at->second, "image/jpeg");
    return true;
  }
  const std::string prefix = kPrefix;
  if (req.path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string script = req.path.substr(prefix.size());
  // Without tuid the peer is the empty string, which still names a conversation of its own.
  const std::string peer = req.has_param("tuid") ? req.get_param_value("tuid") : "";
  std::lock_guard<std::mutex> hold(s.lock);
  seed(s);
  if (script == "get_pm.php") {
    auto& talk = talkWith(s, peer);
    const long long start = number(req, "startid", -1);
    const long long count = std::clamp<long long>(number(req, "reqno", 20), 1, 100);
    std::vector<const Message*> page;
    // Walks back from the newest message and keeps those older than startid. With rids 5000..5003,
    // reqno 2 gives 5003 and 5002; startid 5002 then gives 5001 and 5000.
    for (auto it = talk.rbegin(); it != talk.rend() && static_cast<long long>(page.size()) < count; ++it)
      if (start < 0 || it->rid < start) page.push_back(&*it);
    std::string data;
    for (const auto* m : page) data += std::string(data.empty() ? "" : ",") + messageJson(*m, peer);
    answer(res, R"({"status":0,"desc":"","return_num":)" + std::to_string(page.size()) + R"(,"data":[)" + data +
                    R"(],"user":[)" + userJson({kMe, "小茉", "2001"}) + "," + userJson(peerOf(peer)) + "]}");
  } else if (script == "add_pm.php") {
    auto& talk = talkWith(s, peer);
    Message m{s.nextRid++, kMe, req.has_param("content") ? req.get_param_value("content") : "", serviceTime(std::time(nullptr)),
              0, 0, {}};
    // A photo message drops any content and stays pending until upload.php delivers it.
    if (number(req, "type", 0) == 1) {
      m.content.clear();
      m.pid = s.nextPid++;
      m.kind = 1;
    }
    talk.push_back(m);
    std::string data = messageJson(m, peer);
    answer(res, R"({"status":0,"desc":"","data":)" + data + "}");
  } else if (script == "upload.php") {
    Message* m = findPid(s, number(req, "pid", -1));
    if (!m) {
      answer(res, R"({"status":-1,"desc":"no such photo"})");
      return true;
    }
    std::string bytes;
    if (req.has_file("data")) bytes = req.get_file_value("data").content;
    // A picture id is used up even when no bytes came; such an upload falls back to the fixed id
    // 3005, and the used-up id is skipped.
    m->picture = std::to_string(s.nextPicture++);
    if (!bytes.empty()) s.uploads[m->picture] = bytes;
    else m->picture = "3005";
    m->kind = 2;
    answer(res, R"({"status":0,"desc":"","pid":")" + std::to_string(m->pid) + R"(","uid":")" + m->uid +
                    R"(","rid":")" + std::to_string(m->rid) + R"(","class":"2","image_contsign":")" + m->picture + "\"}");
  } else if (script == "burn.php") {
    // An unknown pid is ignored and still answered with status 0.
    if (Message* m = findPid(s, number(req, "pid", -1))) m->kind = 3;
    answer(res, R"({"status":0,"desc":""})");
  } else if (script == "del_pms.php") {
    auto& talk = talkWith(s, peer);
    std::string list = req.has_param("data") ? req.get_param_value("data") : "";
    std::vector<long long> rids;
    std::string digits;
    // Each run of digits is one rid, and any other character ends the run. The appended comma
    // flushes the last run, so "[5001,5003]" yields 5001 and 5003.
    for (char c : list + ",") {
      if (c >= '0' && c <= '9') digits += c;
      else if (!digits.empty()) rids.push_back(std::stoll(digits)), digits.clear();
    }
    std::erase_if(talk, [&](const Message& m) { return std::find(rids.begin(), rids.end(), m.rid) != rids.end(); });
    answer(res, R"({"status":0,"desc":""})");
  } else if (script == "deleteall.php") {
    // talkWith runs first, so a conversation never opened is seeded and then emptied, and it stays
    // empty afterwards.
    talkWith(s, peer).clear();
    answer(res, R"({"status":0,"desc":""})");
  } else if (script == "add_blacklist.php") {
    // A peer already listed is not added twice. A new one goes to the front, so it heads the next
    // page read from startid -1.
    if (std::none_of(s.blacklist.begin(), s.blacklist.end(), [&](const Peer& p) { return p.uid == peer; }))
      s.blacklist.insert(s.blacklist.begin(), peerOf(peer));
    answer(res, R"({"status":0,"desc":""})");
  } else if (script == "del_blacklist.php") {
    std::erase_if(s.blacklist, [&](const Peer& p) { return p.uid == peer; });
    answer(res, R"({"status":0,"desc":""})");
  } else if (script == "get_blacklist.php") {
    // startid is parsed as a number and turned back into text to compare with uids, so a
    // non-numeric startid counts as -1.
    const std::string start = std::to_string(number(req, "startid", -1));
    const long long count = std::clamp<long long>(number(req, "reqno", 20), 1, 100);
    std::size_t from = 0;
    if (start != "-1") {
      auto at = std::find_if(s.blacklist.begin(), s.blacklist.end(), [&](const Peer& p) { return p.uid == start; });
      // Paging resumes after the row whose uid is startid, and an unknown uid gives an empty page.
      // With 4005, 4006 and 4007 listed, reqno 2 gives 4005 and 4006; startid 4006 then gives
      // 4007.
      from = at == s.blacklist.end() ? s.blacklist.size() : static_cast<std::size_t>(at - s.blacklist.begin()) + 1;
    }
    std::string data;
    std::size_t n = 0;
    for (std::size_t i = from; i < s.blacklist.size() && static_cast<long long>(n) < count; ++i, ++n) {
      const Peer& p = s.blacklist[i];
      // Reading the peer's last message opens, and so seeds, a conversation that was never used.
      auto& talk = talkWith(s, p.uid);
      std::string last = talk.empty() ? "{}" : messageJson(talk.back(), p.uid);
      data += std::string(data.empty() ? "" : ",") + R"({"user":)" + userJson(p) + R"(,"last_pm":)" + last + "}";
    }
    answer(res, R"({"status":0,"desc":"","return_num":)" + std::to_string(n) + R"(,"data":[)" + data + "]}");
  } else {
    return false;
  }
  return true;
}

}  // namespace demo
