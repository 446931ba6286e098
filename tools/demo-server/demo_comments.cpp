/*
 * Keeps comments posted to the demo server in memory, per mid and oldest first, and merges them
 * with the canned reply pages under root. serveComments handles add.php, the first page of get.php
 * and delete.php under the reply prefix, all under one mutex held for the whole request.
 * withPostedCount raises a detail body's reply_count by the number posted for that mid.
 * resetComments forgets everything.
 */
#include "tools/demo-server/demo_comments.h"

#include <ctime>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/json.h"
#include "platform/core/value.h"
#include "tools/demo-server/demo_server.h"

namespace fs = std::filesystem;

namespace demo {
namespace {

constexpr char kPrefix[] = "/photos/LOGIC/reply/";

struct State {
  std::mutex lock;
  std::map<std::string, std::vector<pf::Value>> posted;  // by mid, oldest first
  long long nextRid = 991000;  // above the canned comments, so the newest has the highest rid
};

State& state() {
  static State s;
  return s;
}

std::string param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

void answer(httplib::Response& res, const pf::Value& body) {
  res.set_content(pf::json::serialize(body), "application/json; charset=utf-8");
}

pf::Value readReply(const fs::path& file) {
  bool ok = false;
  auto parsed = pf::json::parse(readFile(file, ok));
  return ok && parsed.ok() ? parsed.value() : pf::Value();
}

// The nickname of the comment `rid` answers: one posted here, else one of the canned pages.
std::string nicknameOf(const fs::path& root, const std::vector<pf::Value>& posted, const std::string& rid) {
  // Comments posted here are searched first, then every canned file whose name begins with
  // get.php.
  for (const auto& row : posted)
    if (row["rid"].asText() == rid) return row["nick_name"].asText();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root / "replies/photos/LOGIC/reply", ec)) {
    if (entry.path().filename().string().rfind("get.php", 0) != 0) continue;
    const pf::Value data = readReply(entry.path())["data"];
    for (std::size_t i = 0; i < data.size(); ++i)
      if (data[i]["rid"].asText() == rid) return data[i]["nick_name"].asText();
  }
  return {};
}

// The caller holds the lock; each call uses up one rid, even when the row is not kept.
pf::Value postedRow(State& s, const fs::path& root, const httplib::Request& req) {
  const std::string uid = param(req, "uid"), mid = param(req, "mid"), torid = param(req, "torid");
  const bool me = uid == "10001";  // the demo account
  pf::Value row = pf::Value::dict({{"rid", std::to_string(s.nextRid++)},
                                   {"uid", uid},
                                   {"mid", mid},
                                   {"nick_name", me ? std::string("小茉") : "用户" + uid},
                                   {"content", param(req, "content")},
                                   {"create_time", serviceTime(std::time(nullptr))},
                                   {"head", me ? "2001" : "4004"},
                                   {"title", "0"},
                                   {"role", "0"},
                                   {"is_realname", "0"}});
  // to_nick_name is set only for replies to a comment; an unknown torid gives an empty nickname.
  if (!torid.empty()) row.set("to_nick_name", nicknameOf(root, s.posted[mid], torid));
  return row;
}

}  // namespace

// Counts under the lock but parses outside it. The body comes back unchanged when nothing is
// posted, it is not a JSON dict, or reply_count is not a number; a canned "12" with 2 posted gives
// "14".
std::string withPostedCount(const std::string& mid, const std::string& body) {
  std::size_t count = 0;
  {
    auto& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (auto at = s.posted.find(mid); at != s.posted.end()) count = at->second.size();
  }
  if (count == 0) return body;
  auto parsed = pf::json::parse(body);
  if (!parsed.ok() || !parsed.value().isDict()) return body;
  pf::Value detail = parsed.value();
  long long canned = 0;
  try {
    canned = std::stoll(detail["reply_count"].asText());
  } catch (const std::exception&) {
    return body;
  }
  detail.set("reply_count", std::to_string(canned + static_cast<long long>(count)));
  return pf::json::serialize(detail);
}

void resetComments() {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.posted.clear();
}

bool serveComments(const fs::path& root, const httplib::Request& req, httplib::Response& res) {
  const std::string prefix = kPrefix;
  if (req.path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string script = req.path.substr(prefix.size()), mid = param(req, "mid");
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  if (script == "add.php") {
    // Empty content is refused with status -1; nothing is kept and no rid is used.
    if (param(req, "content").empty()) {
      answer(res, pf::Value::dict({{"status", -1}, {"desc", "评论内容不能为空"}}));
      return true;
    }
    pf::Value row = postedRow(s, root, req);
    s.posted[mid].push_back(row);
    answer(res, pf::Value::dict({{"status", 0}, {"desc", ""}, {"data", row}}));
    return true;
  }
  auto at = s.posted.find(mid);
  // get.php and delete.php return false for a mid with nothing posted.
  if (at == s.posted.end() || at->second.empty()) return false;
  auto& posted = at->second;
  // Only the first page (startid -1) is merged: posted rows newest first, then the canned rows,
  // with return_num recounted, so 2 posted and 10 canned give "12".
  if (script == "get.php" && param(req, "startid") == "-1") {
    pf::Value page = readReply(root / "replies/photos/LOGIC/reply/get.php@startid=-1.json");
    // A missing or non-dict canned page is replaced by a bare status-0 page.
    if (!page.isDict()) page = pf::Value::dict({{"status", 0}, {"desc", ""}});
    pf::Value rows = pf::Value::array();
    for (auto it = posted.rbegin(); it != posted.rend(); ++it) rows.push(*it);
    const pf::Value canned = page["data"];
    for (std::size_t i = 0; i < canned.size(); ++i) rows.push(canned[i]);
    page.set("return_num", std::to_string(rows.size()));
    page.set("data", rows);
    answer(res, page);
    return true;
  }
  if (script == "delete.php") {
    const std::string rid = param(req, "rid");
    const auto before = posted.size();
    std::erase_if(posted, [&](const pf::Value& row) { return row["rid"].asText() == rid; });
    // Only comments posted here can be deleted; a rid that is not among them returns false.
    if (posted.size() == before) return false;
    answer(res, pf::Value::dict({{"status", 0}, {"desc", ""}}));
    return true;
  }
  return false;
}

}  // namespace demo
