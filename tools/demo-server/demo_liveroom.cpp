/*
 * Simulates anchor chat rooms in memory. Each anchor_id gets a Room on first use, seeded with
 * scripted anchor and audience rows, and each request to the chatroom or liveroom scripts reads or
 * adds rows under one mutex. The two columns take lmids from two State-wide counters, so lmids
 * rise in push order within a column and are unique across rooms. Poll counts kept on the Room
 * drive the scripted changes: audience lines and gifts on certain audience polls, new voice clips
 * on set anchor polls, and the uploading picture finishing on the third anchor request.
 */
#include "tools/demo-server/demo_liveroom.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-server/demo_server.h"

namespace demo {
namespace {

constexpr char kMe[] = "10001";

struct User {
  std::string uid, nick, head;
  bool wealthy = false;
  int wealthLevel = 0;
};

struct Message {
  long long lmid = 0;
  std::string type;  // "0" audience text, "1" anchor text, "2" notice, "3" picture, "4" voice
  User sender;
  std::string content;
  // 1 marks a picture still uploading; from its third request on, the anchor list turns it into 0
  // with a picture.
  int lstatus = 0;
  int voice = 0;           // seconds
  std::string voiceId;
  std::string picture;
  std::string time;
};

struct Room {
  User anchor;
  std::vector<Message> anchorColumn, audience;
  // These count each list's requests so far; the scripted rows, clips, gifts and upload completion
  // are keyed to them.
  int anchorPolls = 0, audiencePolls = 0;
  std::vector<std::string> muted;
};

struct State {
  std::mutex lock;
  std::map<std::string, Room> rooms;
  long long nextLmid = 996;  // anchor rows cross 1000 early, so their order is told by number
  long long nextAudience = 9990;
};

State& state() {
  static State s;
  return s;
}

const std::vector<User>& members() {
  static const std::vector<User> list = {
      {"4001", "晴天小猪", "4001"}, {"4002", "糖果屋", "4002", true, 5}, {"4003", "阿狸", "4003"},
      {"4005", "夏天的风", "4005"}, {"4006", "米粒", "4006", true, 12}};
  return list;
}

User anchorUser(const std::string& uid) {
  // The anchors tab's first anchor is the demo's chat room.
  static const std::map<std::string, std::pair<std::string, std::string>> known = {{"70001", {"小鹿主播", "9101"}},
                                                                                   {"70003", {"Momo主播", "9103"}}};
  // A uid outside the two known ones gets a name built from the uid and the same head as 70001.
  if (auto at = known.find(uid); at != known.end()) return {uid, at->second.first, at->second.second};
  return {uid, "主播" + uid, "9101"};
}

User me() { return {kMe, "小茉", "2001"}; }

std::string userJson(const User& u, bool muted, bool online) {
  return R"({"uid":)" + jsonText(u.uid) + R"(,"nick_name":)" + jsonText(u.nick) + R"(,"head":)" + jsonText(u.head) +
         R"(,"role":"0","title":"0","is_wealthed":")" + (u.wealthy ? "1" : "0") + R"(","wealth_level":")" +
         std::to_string(u.wealthLevel) + R"(","is_dedouce":")" + (muted ? "1" : "0") + R"(","online":")" +
         (online ? "1" : "0") + "\"}";
}

std::string messageJson(const Room& room, const Message& m) {
  // Muting is looked up when the row is written out, so muting a sender later changes how all
  // their earlier rows answer.
  const bool muted = std::find(room.muted.begin(), room.muted.end(), m.sender.uid) != room.muted.end();
  std::string out = R"({"lmid":")" + std::to_string(m.lmid) + R"(","type":")" + m.type + R"(","uid":)" +
                    jsonText(m.sender.uid) + R"(,"content":)" + jsonText(m.content) + R"(,"lstatus":")" +
                    std::to_string(m.lstatus) + R"(","create_time":)" + jsonText(m.time);
  // Voice and picture fields are added only when the row has them; pictures always answer at 300
  // by 400.
  if (m.voice > 0 || !m.voiceId.empty())
    out += R"(,"voice_dur":")" + std::to_string(m.voice) + R"(","voice_contsign":)" + jsonText(m.voiceId);
  if (!m.picture.empty()) out += R"(,"image_contsign":)" + jsonText(m.picture) + R"(,"width":"300","height":"400")";
  out += R"(,"sender":)" + userJson(m.sender, muted, true) + R"(,"receiver":{"uid":"-1","nick_name":""}})";
  return out;
}

Room& roomOf(State& s, const std::string& anchorId) {
  // try_emplace builds the room only once; a later call returns it untouched, with its rows and
  // poll counts.
  auto [at, made] = s.rooms.try_emplace(anchorId);
  Room& room = at->second;
  if (!made) return room;
  room.anchor = anchorUser(anchorId);
  // All seeded rows share one now and are each placed `ago` seconds back, so the anchor rows run
  // oldest first, from 30 minutes to 1 minute ago. In a fresh State they take lmids 996 to 1001.
  const std::time_t now = std::time(nullptr);
  auto anchorSays = [&](std::string type, std::string content, int lstatus, int voice, std::string voiceId,
                        std::string picture, int ago) {
    room.anchorColumn.push_back({s.nextLmid++, std::move(type), room.anchor, std::move(content), lstatus, voice,
                                 std::move(voiceId), std::move(picture), serviceTime(now - ago)});
  };
  anchorSays("1", "大家好，欢迎来到我的聊天室[微笑]", 0, 0, "", "", 1800);
  anchorSays("3", "", 0, 0, "", "3001", 1500);
  anchorSays("4", "", 0, 12, "5001", "", 1200);
  anchorSays("1", "今晚聊聊拍照的小技巧[偷笑]", 0, 0, "", "", 900);
  anchorSays("4", "", 0, 48, "5002", "", 600);
  // Still uploading: complete from the second anchor poll on.
  anchorSays("3", "", 1, 0, "", "", 60);
  const auto& m = members();
  auto audienceSays = [&](const User& u, std::string type, std::string content, int ago) {
    room.audience.push_back({s.nextAudience++, std::move(type), u, std::move(content), 0, 0, "", "", serviceTime(now - ago)});
  };
  audienceSays(m[0], "0", "主播晚上好[微笑]", 1700);
  audienceSays(m[1], "2", "进入了秀场", 1600);
  audienceSays(m[2], "0", "第一次来，多多关照", 1400);
  audienceSays(m[3], "0", "照片拍得真好看[色]", 1000);
  audienceSays(m[4], "0", "送你一朵小红花", 700);
  // Seeded rooms start with the fourth member muted.
  room.muted.push_back(m[3].uid);
  return room;
}

// New audience rows on the first polls: the room keeps talking.
void audienceTalks(State& s, Room& room) {
  static const char* lines[] = {"哈哈，太有意思了", "主播唱首歌吧[害羞]", "来晚了，错过了什么？"};
  if (room.audiencePolls < 1 || room.audiencePolls > 3) return;
  const auto& m = members();
  const User& who = m[static_cast<std::size_t>(room.audiencePolls) % m.size()];
  room.audience.push_back({s.nextAudience++, "0", who, lines[room.audiencePolls - 1], 0, 0, "", "",
                           serviceTime(std::time(nullptr))});
}

// The anchor keeps talking too: two new clips (the wall's tones, 5003 to 5008, each once) on the
// 6th, 10th and 14th anchor requests.
void anchorTalks(State& s, Room& room) {
  static const std::pair<int, std::vector<int>> clips[] = {{6, {5003, 5006}}, {10, {5004, 5007}}, {14, {5005, 5008}}};
  for (const auto& [poll, ids] : clips) {
    // anchorPolls is raised only after this runs, so it still holds the number of earlier
    // requests: poll 6 matches on the seventh anchor request.
    if (room.anchorPolls != poll) continue;
    // Durations are 1 + (id - 5001) % 3, so 5003 and 5006 last 3 s, 5004 and 5007 last 1 s, and
    // 5005 and 5008 last 2 s.
    for (int id : ids)
      room.anchorColumn.push_back({s.nextLmid++, "4", room.anchor, "", 0, 1 + (id - 5001) % 3, std::to_string(id), "",
                                   serviceTime(std::time(nullptr))});
  }
}

// Gifts given to the anchor, reported by every fourth audience poll from the third on:
// "gift_return_num" and the list.
std::string giftsOnPoll(const Room& room) {
  static const std::vector<std::string> lists[] = {{"diamond", "rose", "car"}, {"crown", "necklace"}};
  std::string list;
  std::size_t n = 0;
  // This runs after the count is raised, so audience polls 3, 7, 11 and so on report gifts. They
  // alternate between the three-item list (3 / 4 is 0) and the two-item list (7 / 4 is 1). Every
  // other poll reports 0 and an empty list.
  if (room.audiencePolls % 4 == 3)
    for (const auto& kind : lists[(room.audiencePolls / 4) % 2])
      list += std::string(list.empty() ? "" : ",") + R"({"gtid":")" + std::to_string(++n) + R"(","gtype":")" + kind +
              R"(","number":"1"})";
  return R"("gift_return_num":)" + std::to_string(n) + R"(,"gift_list":[)" + list + "]";
}

// A missing or unparsable value gives the fallback; stoll reads a leading number, so "12x" gives
// 12.
long long number(const httplib::Request& req, const char* key, long long fallback) {
  if (!req.has_param(key)) return fallback;
  try {
    return std::stoll(req.get_param_value(key));
  } catch (...) {
    return fallback;
  }
}

std::string param(const httplib::Request& req, const char* key) {
  return req.has_param(key) ? req.get_param_value(key) : std::string();
}

// The latest `count` rows, or those after `lastid`, oldest first.
std::vector<const Message*> page(const std::vector<Message>& column, long long lastid, long long count) {
  // A lastid below 0 takes the whole column, and either way only the last `count` rows are kept.
  // With six rows and count 4, the first two are dropped; with lastid 999, only lmids 1000 and
  // 1001 remain.
  std::vector<const Message*> out;
  for (const auto& m : column)
    if (lastid < 0 || m.lmid > lastid) out.push_back(&m);
  if (static_cast<long long>(out.size()) > count) out.erase(out.begin(), out.end() - count);
  return out;
}

void answer(httplib::Response& res, const std::string& body) { res.set_content(body, "application/json; charset=utf-8"); }

}  // namespace

void resetLiveRoom() {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.rooms.clear();
  s.nextLmid = 996;
  s.nextAudience = 9990;
}

bool serveLiveRoom(const httplib::Request& req, httplib::Response& res) {
  // The room's paths begin with a slash of their own: "//photos/..." reaches the server.
  static const std::string chat = "photos/LOGIC/chatroom/", live = "photos/LOGIC/liveroom/";
  std::string path = req.path;
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  std::string script;
  if (path.compare(0, chat.size(), chat) == 0) script = path.substr(chat.size());
  else if (path.compare(0, live.size(), live) == 0) script = path.substr(live.size());
  else return false;
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  const std::string anchorId = param(req, "anchor_id");
  const long long lastid = number(req, "lastid", -1);
  const long long count = std::clamp<long long>(number(req, "reqno", 30), 1, 100);
  auto list = [&](const Room& room, const std::vector<const Message*>& rows) {
    std::string data;
    for (const auto* m : rows) data += std::string(data.empty() ? "" : ",") + messageJson(room, *m);
    return data;
  };
  if (script == "get_anchor_chatting_list.php") {
    Room& room = roomOf(s, anchorId);
    // The first page and the first poll see the picture uploading; the second poll has it.
    anchorTalks(s, room);
    // The count is raised after anchorTalks runs. From the third request on, every uploading row
    // is finished with picture 3004.
    if (++room.anchorPolls >= 3)
      for (auto& m : room.anchorColumn)
        if (m.lstatus == 1) m.lstatus = 0, m.picture = "3004";
    auto rows = page(room.anchorColumn, lastid, count);
    answer(res, R"({"status":0,"desc":"","return_num":)" + std::to_string(rows.size()) + R"(,"anchor":)" +
                    userJson(room.anchor, false, true) + R"(,"data":[)" + list(room, rows) + "]}");
  } else if (script == "get_chatting_list.php" || script == "get_chat.php") {
    Room& room = roomOf(s, anchorId);
    audienceTalks(s, room);
    ++room.audiencePolls;
    auto rows = page(room.audience, lastid, count);
    // get_chat.php answers like get_chatting_list.php, plus a fixed limit and online count.
    std::string extra = script == "get_chat.php" ? R"(,"limit":"50","cur_online":"17")" : "";
    answer(res, R"({"status":0,"desc":"","refresh_interval":5)" + extra + R"(,"data":{"message_return_num":)" +
                    std::to_string(rows.size()) + R"(,"message_list":[)" + list(room, rows) + "]," +
                    giftsOnPoll(room) + "}}");
  } else if (script == "add.php" || script == "add_message.php") {
    Room& room = roomOf(s, anchorId);
    const std::string type = param(req, "type") == "1" ? "1" : "0";
    // Only the anchor's own uid posts as the anchor; every other uid is shown as the demo user.
    // The column is chosen by type, not by sender.
    const User sender = param(req, "uid") == room.anchor.uid ? room.anchor : me();
    Message m{0, type, sender, param(req, "content"), 0, 0, "", "", serviceTime(std::time(nullptr))};
    auto& column = type == "1" ? room.anchorColumn : room.audience;
    // The lmid comes from the target column's own counter, so the row sorts after that column's
    // rows.
    m.lmid = type == "1" ? s.nextLmid++ : s.nextAudience++;
    column.push_back(m);
    answer(res, R"({"status":0,"desc":"","data":)" + messageJson(room, column.back()) + "}");
  } else if (script == "sys_send.php") {
    Room& room = roomOf(s, anchorId);
    room.audience.push_back({s.nextAudience++, "2", me(), "进入了秀场", 0, 0, "", "", serviceTime(std::time(nullptr))});
    answer(res, R"({"status":0,"desc":""})");
  } else if (script == "dedouce.php") {
    const std::string tuid = param(req, "tuid");
    // Only rooms already made are touched. The uid is removed first and re-added only for action
    // "add", so it is never listed twice, and any other action unmutes it.
    for (auto& [id, room] : s.rooms) {
      std::erase(room.muted, tuid);
      if (param(req, "action") == "add") room.muted.push_back(tuid);
    }
    answer(res, R"({"status":0,"desc":""})");
  } else if (script == "get_playback_url.php") {
    // The anchor id is placed into the encoded URL as given.
    answer(res, R"({"status":0,"desc":"","data":{"uri":"http%3A%2F%2Flive.kalimora.example%2Flive%2F)" + anchorId +
                    R"(.m3u8"}})");
  } else {
    return false;
  }
  return true;
}

}  // namespace demo
