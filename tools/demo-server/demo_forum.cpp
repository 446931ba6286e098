/*
 * Serves the forum's mobile endpoints from memory. The forum page is built as XML on every GET,
 * and liking always succeeds. A new thread takes the next number from an atomic counter and
 * records it, and a reply succeeds only when its tid was recorded. The set of thread ids is
 * guarded by one mutex, while the counter is incremented outside it.
 */
#include "tools/demo-server/demo_forum.h"

#include <atomic>
#include <mutex>
#include <set>

namespace demo {

namespace {

std::mutex gLock;
std::set<std::string> gThreads;
std::atomic<int> gNextThread{880001};

// A text as CDATA: "]]>" inside it is split over two sections.
std::string cdata(const std::string& text) {
  // Each "]]>" in the text closes one section and opens another, so "a]]>b" becomes
  // "<![CDATA[a]]]]><![CDATA[>b]]>". The index then skips the two characters already written.
  std::string out = "<![CDATA[";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "]]>") == 0) {
      out += "]]]]><![CDATA[>";
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out + "]]>";
}

std::string formValue(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

}  // namespace

// An empty name falls back to "test"; every other field is a fixed value.
std::string forumPage(const std::string& name) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<page><forum><fid>" + cdata("20140101") + "</fid><fname>" +
         cdata(name.empty() ? std::string("test") : name) + "</fname><tbs>" + cdata("5f3c9e1a7b2d4c60") +
         "</tbs><member_count>" + cdata("1024") + "</member_count></forum></page>\n";
}

bool serveForum(const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  if (path == "/mo/f" && req.method == "GET") {
    res.set_content(forumPage(formValue(req, "kw")), "text/xml; charset=utf-8");
    return true;
  }
  if (req.method != "POST") return false;
  if (path == "/mo/f/like/commit/add") {
    res.set_content(R"({"no":0,"error":""})", "application/json");
    return true;
  }
  if (path == "/mo/f/commit/thread/add") {
    const std::string id = std::to_string(gNextThread++);
    {
      std::lock_guard lock(gLock);
      gThreads.insert(id);
    }
    res.set_content(R"({"no":0,"error":"","data":{"thread_id":")" + id + R"("}})", "application/json");
    return true;
  }
  if (path == "/mo/f/commit/post/add") {
    bool known;
    {
      std::lock_guard lock(gLock);
      known = gThreads.count(formValue(req, "tid")) > 0;
    }
    res.set_content(known ? R"({"no":0,"error":""})" : R"({"no":4,"error":"no such thread"})", "application/json");
    return true;
  }
  return false;
}

}  // namespace demo
