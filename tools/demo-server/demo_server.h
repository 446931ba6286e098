// The demo app server's request handling, apart from its command line so that tests can run it
// in-process. It answers every host name the same way; the app reaches it through the host map.
//
// What it serves, from `root` (resources/demo by default):
//   - a path ending in ".php" (an endpoint script): replies/<path>.json, with ${now} replaced by
//     the current time in seconds since 1970; an unknown script gets a failure envelope. One query
//     parameter may choose another reply: the first parameter (in the request's order) for which
//     replies/<path>@<name>=<value>.json exists picks that file;
//   - a picture URL (the picture id as "u=<id>" in the path or in a resizing request's src):
//     pictures/<id> with .jpg, .png, .m4a or .mp3 (voice clips use the same URLs), unresized;
//   - anything else: files/<path> (voice clips and other static files).
//   - a script with replies/<path>.html instead: that page as text/html;
//   - the comments posted in a run (demo_comments.h) before the canned comment pages, and counted
//     in their picture's detail;
//   - a POST to feedback.php: the multipart feedback form checked (whole, with its closing boundary;
//     checkFeedback), 200 or 400 with the reason;
// Paths that would leave the folder are refused with 400.
#pragma once

#include <httplib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace demo {

// `text` as a JSON string literal, quotes included.
std::string jsonText(const std::string& text);

// The bytes of a file; `ok` says whether it could be read.
std::string readFile(const std::filesystem::path& path, bool& ok);

// A time as the app server writes it: "yyyy-MM-dd HH:mm:ss" in the service's zone (UTC+8).
std::string serviceTime(std::time_t t);

// The id of a picture URL ("...u=<id>&fm=17", also inside a resizing request's src), or "".
std::string pictureId(const std::string& target);

// What is wrong with the parts of a feedback form, in order ("" when nothing): the eight fields
// in their order, and a content.
std::string checkFeedback(const std::vector<std::pair<std::string, std::string>>& parts);

void serve(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res);

// The log line of one answered request: "HH:MM:SS METHOD host/target -> status bytes".
std::string logLine(const httplib::Request& req, const httplib::Response& res);

// Answers every method and path of `server` from `root`; logs each request to `log` unless null.
// Also sends replies without delay (TCP_NODELAY): call before binding.
void install(httplib::Server& server, std::filesystem::path root, std::FILE* log);

}  // namespace demo
