/*
 * Answers the demo app's HTTP requests from a data folder. install registers one handler for GET,
 * POST, PUT and DELETE on every path, a streaming handler for the feedback form, and optionally a
 * logger. The handler calls serve, which offers each request to the feature handlers in a fixed
 * order. If none of them answers, serve tries, in order, a picture by id, the login form, an
 * endpoint script's page or reply file, and then a static file. Reply files pass through expandNow
 * before they are sent.
 */
#include "tools/demo-server/demo_server.h"

#include "tools/demo-server/demo_avatar.h"
#include "tools/demo-server/demo_comments.h"
#include "tools/demo-server/demo_forum.h"
#include "tools/demo-server/demo_passport.h"
#include "tools/demo-server/demo_liveroom.h"
#include "tools/demo-server/demo_gifts.h"
#include "tools/demo-server/demo_livestream.h"
#include "tools/demo-server/demo_private.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace demo {

// ok reflects only whether the file opened, so an empty file gives ok true and "". Binary mode
// keeps media bytes unchanged.
std::string readFile(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The app reads server stamps in the service's zone (UTC+8, no daylight saving), whatever the
// zone of the machine running the demo.
std::string serviceTime(std::time_t t) {
  // Adding eight hours and formatting as UTC ignores the machine's zone: t = 0 gives "1970-01-01
  // 08:00:00".
  constexpr std::time_t kServiceOffset = 8 * 3600;
  const std::time_t shifted = t + kServiceOffset;
  std::tm local{};
  gmtime_r(&shifted, &local);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &local);
  return out;
}

namespace {

// Refuses paths that would leave the folder.
bool safeRelative(const std::string& path) {
  // serve strips leading slashes before calling this, and it lets an empty path through on its
  // own.
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  // Splits on '/' and refuses any segment that is exactly "..", while "..." or "a..b" pass. The <=
  // also visits a final empty segment, so the loop ends only once start passes the end.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return path.find('\0') == std::string::npos;
}

std::string contentType(const fs::path& path) {
  // The match is on the exact, case-sensitive extension, so ".JPG" or ".wav" fall to
  // application/octet-stream.
  std::string ext = path.extension().string();
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".gif") return "image/gif";
  if (ext == ".m4a") return "audio/mp4";
  if (ext == ".mp3") return "audio/mpeg";
  if (ext == ".mp4") return "video/mp4";
  if (ext == ".ts") return "video/mp2t";
  if (ext == ".m3u8") return "application/vnd.apple.mpegurl";
  if (ext == ".json") return "application/json";
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

[[maybe_unused]] std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The next search starts after the inserted text, so a `to` that contains `from` is not expanded
  // again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// "${now}" becomes the time of day; "${now+N}" and "${now-N}" (whole seconds) that time moved
// by N, so a demo reply can name a moment relative to the request.
std::string expandNow(std::string text, double now) {
  const std::string mark = "${now";
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
    auto end = text.find('}', at);
    // A marker with no closing '}' ends the scan and leaves the rest of the text as it is.
    if (end == std::string::npos) break;
    const std::string offset = text.substr(at + mark.size(), end - at - mark.size());
    double shift = 0;
    // An empty offset is the bare "${now}". Otherwise only a sign followed by digits is accepted,
    // so "${now+}" or "${now*2}" stays literal.
    bool ok = offset.empty();
    if (!ok && offset.size() > 1 && (offset[0] == '+' || offset[0] == '-') &&
        offset.find_first_not_of("0123456789", 1) == std::string::npos) {
      shift = std::stod(offset.substr(1)) * (offset[0] == '-' ? -1 : 1);
      ok = true;
    }
    if (!ok) {
      // Resuming at the '}' steps past the rejected marker instead of finding it again.
      at = end;
      continue;
    }
    char stamp[32];
    // The bare form keeps milliseconds and offsets are whole seconds: with now = 1000.25, "${now}"
    // becomes "1000.250" and "${now-60}" becomes "940".
    std::snprintf(stamp, sizeof stamp, offset.empty() ? "%.3f" : "%.0f", now + shift);
    text.replace(at, end + 1 - at, stamp);
    at += std::strlen(stamp);
  }
  return text;
}

}  // namespace

std::string pictureId(const std::string& target) {
  // A target without "&fm=17" anywhere is never taken as a picture URL.
  if (target.find("&fm=17") == std::string::npos) return {};
  auto at = target.find("u=");
  while (at != std::string::npos) {
    // "u=" counts only at the start or after '/', '&' or '?', so a name like "menu=" is passed
    // over. In a resizing request the id sits after "/it//" inside src, and the '/' boundary finds
    // it.
    bool boundary = at == 0 || target[at - 1] == '/' || target[at - 1] == '&' || target[at - 1] == '?';
    if (boundary) {
      auto end = target.find_first_of("&?#", at + 2);
      std::string id = target.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
      // The id runs to the next '&', '?' or '#' and may hold only hex digits, '_' or '-'.
      // Otherwise the next "u=" is tried. For "/it//u=3001&fm=17" the id is "3001".
      bool digits = !id.empty() && id.find_first_not_of("0123456789abcdefABCDEF_-") == std::string::npos;
      if (digits) return id;
    }
    at = target.find("u=", at + 2);
  }
  return {};
}

namespace {

// The reply file of an endpoint script. A variant named by two query parameters,
// "<script>@<a>=<v>+<b>=<w>.json" (in the request's order), comes first; then the first query
// parameter (in the request's order) that has a variant "<script>@<name>=<value>.json";
// otherwise "<script>.json".
fs::path replyFile(const fs::path& root, const std::string& path, const std::string& target) {
  const fs::path plain = root / "replies" / (path + ".json");
  auto q = target.find('?');
  if (q == std::string::npos) return plain;
  std::string query = target.substr(q + 1);
  if (auto hash = query.find('#'); hash != std::string::npos) query.resize(hash);
  std::vector<std::string> pairs;
  std::size_t start = 0;
  while (start < query.size()) {
    auto end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(start, end - start);
    start = end + 1;
    // Empty pairs from "&&" and names without '=' cannot name a variant.
    if (pair.empty() || pair.find('=') == std::string::npos) continue;
    // '+' joins the two-parameter form, so a single pair "a=1+b=2" never names a pair variant.
    // Pairs holding '/', '\', '%' or ".." never become part of a file name.
    if (pair.find_first_of("/\\%+") != std::string::npos || pair.find("..") != std::string::npos) continue;
    pairs.push_back(std::move(pair));
  }
  // A file-system error counts as "no such variant", and the search goes on.
  std::error_code ec;
  // Pairs are tried with i before j, so only the request's order is named:
  // "uid=7&reqtype=charm&start=0" tries uid=7+reqtype=charm, uid=7+start=0, then
  // reqtype=charm+start=0.
  for (std::size_t i = 0; i < pairs.size(); ++i)
    for (std::size_t j = i + 1; j < pairs.size(); ++j) {
      fs::path variant = root / "replies" / (path + "@" + pairs[i] + "+" + pairs[j] + ".json");
      if (fs::is_regular_file(variant, ec)) return variant;
    }
  for (const auto& pair : pairs) {
    fs::path variant = root / "replies" / (path + "@" + pair + ".json");
    if (fs::is_regular_file(variant, ec)) return variant;
  }
  return plain;
}

// The form fields of a URL-encoded body, percent-escapes and "+" decoded.
std::vector<std::pair<std::string, std::string>> formFields(const std::string& body) {
  auto decode = [](const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (in[i] == '+') {
        out += ' ';
      } else if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
        // Only '%' followed by two hex digits is decoded; a stray '%' or a cut-off escape at the
        // end is kept as written.
        out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += in[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  while (start < body.size()) {
    auto end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(start, end - start);
    start = end + 1;
    auto eq = pair.find('=');
    // A pair without '=' gives a name with an empty value, and an empty pair from "&&" gives an
    // empty name and value.
    fields.emplace_back(decode(pair.substr(0, eq)), eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
  }
  return fields;
}

// The app server's login: the demo account is known (uid 10001); "newcomer" is new until the
// first-login screen sends a nickname, then it is known as 10002 under that name.
void serveLogin(const httplib::Request& req, httplib::Response& res) {
  std::string user, nick, sex;
  // When a name repeats, its last value wins.
  for (const auto& [key, value] : formFields(req.body)) {
    if (key == "user_name") user = value;
    else if (key == "nick_name") nick = value;
    else if (key == "sex") sex = value;
  }
  std::string body;
  if (user == "demo")
    body = R"({"status":0,"desc":"","is_exist":true,"uid":"10001","nick_name":"小茉","head":"2001"})";
  else if (user == "newcomer" && nick.empty())
    body = R"({"status":0,"desc":"","is_exist":false})";
  else if (user == "newcomer")
    body = R"({"status":0,"desc":"","is_exist":true,"uid":"10002","nick_name":)" + jsonText(nick) +
           R"(,"head":"0,0","sex":)" + jsonText(sex) + "}";
  else
    body = R"({"status":-1,"desc":"no such demo account"})";
  res.set_content(body, "application/json; charset=utf-8");
}

}  // namespace

std::string checkFeedback(const std::vector<std::pair<std::string, std::string>>& parts) {
  static const char* names[] = {"appname", "appversion", "uuid", "os", "dev", "time", "content", "contact"};
  constexpr std::size_t count = sizeof names / sizeof names[0];
  // Walks the expected names in order and reports the first part that is missing or misnamed; with
  // only seven parts the answer is "missing the field contact".
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= parts.size()) return std::string("missing the field ") + names[i];
    if (parts[i].first != names[i]) return std::string("expected the field ") + names[i];
  }
  if (parts.size() > count) return "more after the last field";
  // Index 6 is "content", and it exists because all eight names matched above.
  if (parts[6].second.empty()) return "empty content";
  return {};
}

// Files answer ranges (the server library cuts the body to the asked range) and say so: the
// player kit asks again for the whole of anything whose reply says nothing about ranges.
void serveMedia(httplib::Response& res, const std::string& body, const fs::path& file) {
  res.set_header("Accept-Ranges", "bytes");
  res.set_content(body, contentType(file));
}

void serve(const fs::path& root, const httplib::Request& req, httplib::Response& res) {
  // Each feature handler returns true once it has answered and the first one wins, so this order
  // decides which handler takes a path that two of them accept.
  if (servePassport(root, req, res)) return;
  if (servePrivate(req, res)) return;
  if (serveComments(root, req, res)) return;
  if (serveLiveRoom(req, res)) return;
  if (serveGifts(req, res)) return;
  if (serveAvatar(root, req, res)) return;
  if (serveLiveStream(req, res)) return;
  if (serveForum(req, res)) return;
  if (req.path == "/mediasdk/video") {
    // The player kit's usage statistics: taken, and collection left on.
    res.set_content(R"({"error":0,"master":1})", "application/json");
    return;
  }
  std::string path = req.path;
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!safeRelative(path) && !path.empty()) {
    res.status = 400;
    res.set_content(R"({"status":-1,"desc":"bad path"})", "application/json");
    return;
  }
  bool ok = false;
  // The id is looked for in the whole target, query included, so a resizing request's src counts.
  // An id with no file falls through to the rest of serve.
  if (std::string id = pictureId(req.target); !id.empty()) {
    for (const char* ext : {".jpg", ".png", ".m4a", ".mp3"}) {
      fs::path file = root / "pictures" / (id + ext);
      std::string body = readFile(file, ok);
      if (ok) {
        serveMedia(res, body, file);
        return;
      }
    }
  }
  // The login is answered in code, ahead of the reply files.
  if (path == "photos/LOGIC/user/login2.php") return serveLogin(req, res);
  // The length must be more than four so that a bare ".php" is not taken as a script.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".php") == 0) {
    // A page rather than a JSON reply.
    std::string page = readFile(root / "replies" / (path + ".html"), ok);
    if (ok) {
      res.set_content(page, "text/html; charset=utf-8");
      return;
    }
    // Reached only when the script has no page. The file chosen may be a query variant.
    std::string body = readFile(replyFile(root, path, req.target), ok);
    if (!ok) {
      res.status = 404;
      res.set_content(R"({"status":-1,"desc":"no demo reply for this endpoint"})", "application/json");
      return;
    }
    auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    body = expandNow(body, now);
    if (path == "photos/LOGIC/message/get_detail.php" && req.has_param("mid"))
      body = withPostedCount(req.get_param_value("mid"), body);
    res.set_content(body, "application/json; charset=utf-8");
    return;
  }
  fs::path file = root / "files" / path;
  std::error_code ec;
  // is_regular_file keeps directories and missing files out, and the error code turns a failure
  // into false.
  if (!path.empty() && fs::is_regular_file(file, ec)) {
    std::string body = readFile(file, ok);
    if (ok) {
      serveMedia(res, body, file);
      return;
    }
  }
  res.status = 404;
  res.set_content("not found\n", "text/plain");
}


std::string logLine(const httplib::Request& req, const httplib::Response& res) {
  // Uses the machine's local time, unlike serviceTime. The Host header is joined straight to the
  // target, which starts with '/'.
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char when[32];
  std::strftime(when, sizeof when, "%H:%M:%S", &local);
  return std::string(when) + " " + req.method + " " + req.get_header_value("Host") + req.target + " -> " +
         std::to_string(res.status) + " " + std::to_string(res.body.size());
}

void install(httplib::Server& server, fs::path root, std::FILE* log) {
  // The reply's headers and body go out in separate writes: with Nagle's algorithm the body waits
  // for the client's delayed acknowledgement, about 40 ms on every request of a reused
  // connection. Accepted sockets take the option from the listening one.
  server.set_tcp_nodelay(true);
  // root is captured by value, so the handler keeps its own copy after install returns.
  auto handler = [root](const httplib::Request& req, httplib::Response& res) { serve(root, req, res); };
  // The feedback form is read part by part, in order; a body without its closing boundary is
  // not a valid form.
  server.Post("/feedback.php",
              [](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                std::vector<std::pair<std::string, std::string>> parts;
                std::string why;
                // A POST that is not multipart is answered 400 without its body being read.
                if (!req.is_multipart_form_data()) {
                  why = "not a multipart form";
                } else {
                  bool whole = reader(
                      [&](const httplib::MultipartFormData& part) {
                        parts.emplace_back(part.name, "");
                        return true;
                      },
                      [&](const char* data, std::size_t length) {
                        if (!parts.empty()) parts.back().second.append(data, length);
                        return true;
                      });
                  // An incomplete form is reported before the field check is even run.
                  why = whole ? checkFeedback(parts) : "not a whole multipart form";
                }
                res.status = why.empty() ? 200 : 400;
                res.set_content(why.empty() ? "ok\n" : why + "\n", "text/plain; charset=utf-8");
              });
  server.Get("(.*)", handler);
  server.Post("(.*)", handler);
  server.Put("(.*)", handler);
  server.Delete("(.*)", handler);
  if (log) {
    // Each line is flushed at once, so the log stays complete while the server runs; the tests
    // read it back.
    server.set_logger([log](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(log, "%s\n", logLine(req, res).c_str());
      std::fflush(log);
    });
  }
}

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

}  // namespace demo
