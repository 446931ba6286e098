/*
 * Keeps uploaded avatars in a process-wide map under one mutex, keyed by ids from a counter that
 * starts at kFirst. serveAvatar first treats the request as a picture request: a known id returns
 * the stored bytes, and an unknown id in the upload range returns pictures/2001.png. Otherwise
 * only update_head.php is answered: a non-empty photo_file is stored under the next id.
 */
#include "tools/demo-server/demo_avatar.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

#include "tools/demo-server/demo_server.h"

namespace demo {
namespace {

constexpr long long kFirst = 995000;  // above every picture of the demo data

struct Picture {
  std::string bytes, type;
};

struct State {
  std::mutex lock;
  std::map<std::string, Picture> avatars;  // by picture id
  long long next = kFirst;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void resetAvatars() {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.avatars.clear();
}

bool serveAvatar(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res) {
  auto& s = state();
  if (std::string id = pictureId(req.target); !id.empty()) {
    {
      std::lock_guard<std::mutex> hold(s.lock);
      if (auto at = s.avatars.find(id); at != s.avatars.end()) {
        res.set_content(at->second.bytes, at->second.type);
        return true;
      }
    }
    // An unknown id gets the demo picture only if it is all digits, at most 9 characters (so stoll
    // cannot overflow) and at least kFirst: "995077" is served, "3001" returns false.
    if (id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos || std::stoll(id) < kFirst) return false;
    std::ifstream in(root / "pictures" / "2001.png", std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    res.set_content(bytes.str(), "image/png");
    return true;
  }
  if (req.path != "/photos/LOGIC/user/update_head.php") return false;
  std::string body;
  // A photo_file with empty content counts as no picture.
  if (req.has_file("photo_file") && !req.get_file_value("photo_file").content.empty()) {
    const auto file = req.get_file_value("photo_file");
    std::lock_guard<std::mutex> hold(s.lock);
    // The counter advances under the lock, so each upload gets its own id: 995000, then 995001.
    const std::string id = std::to_string(s.next++);
    s.avatars[id] = {file.content, file.content_type.empty() ? "image/jpeg" : file.content_type};
    body = R"({"status":0,"desc":"","image_contsign":")" + id + "\"}";
  } else {
    body = R"({"status":-1,"desc":"no picture"})";
  }
  res.set_content(body, "application/json; charset=utf-8");
  return true;
}

}  // namespace demo
