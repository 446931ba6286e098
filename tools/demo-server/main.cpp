// demo-server: the app server, picture host and resizing service for scripts/run and hand
// testing, answering every host name (point the app at it with KALIMORA_HOSTS=*=127.0.0.1:PORT).
//
//   demo-server [--port N] [--root DIR] [--quiet]
//
// What it serves, from DIR (resources/demo by default):
//   - a path ending in ".php" (an endpoint script): replies/<path>.json, with ${now} replaced by
//     the current time in seconds since 1970; an unknown script gets a failure envelope;
//   - a picture URL (the picture id as "u=<id>" in the path or in a resizing request's src):
//     pictures/<id> with .jpg, .png, .m4a or .mp3 (voice clips use the same URLs), unresized;
//   - anything else: files/<path> (voice clips and other static files).
// Each request is logged as one line on standard output.
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Refuses paths that would leave the folder.
bool safeRelative(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return path.find('\0') == std::string::npos;
}

std::string contentType(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".gif") return "image/gif";
  if (ext == ".m4a") return "audio/mp4";
  if (ext == ".mp3") return "audio/mpeg";
  if (ext == ".json") return "application/json";
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// The id of a picture URL ("...u=<id>&fm=17", also inside a resizing request's src), or "".
std::string pictureId(const std::string& target) {
  if (target.find("&fm=17") == std::string::npos) return {};
  auto at = target.find("u=");
  while (at != std::string::npos) {
    bool boundary = at == 0 || target[at - 1] == '/' || target[at - 1] == '&' || target[at - 1] == '?';
    if (boundary) {
      auto end = target.find_first_of("&?#", at + 2);
      std::string id = target.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
      bool digits = !id.empty() && id.find_first_not_of("0123456789abcdefABCDEF_-") == std::string::npos;
      if (digits) return id;
    }
    at = target.find("u=", at + 2);
  }
  return {};
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void serve(const fs::path& root, const httplib::Request& req, httplib::Response& res) {
  std::string path = req.path;
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!safeRelative(path) && !path.empty()) {
    res.status = 400;
    res.set_content(R"({"status":-1,"desc":"bad path"})", "application/json");
    return;
  }
  bool ok = false;
  if (std::string id = pictureId(req.target); !id.empty()) {
    for (const char* ext : {".jpg", ".png", ".m4a", ".mp3"}) {
      fs::path file = root / "pictures" / (id + ext);
      std::string body = readFile(file, ok);
      if (ok) {
        res.set_content(body, contentType(file));
        return;
      }
    }
  }
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".php") == 0) {
    std::string body = readFile(root / "replies" / (path + ".json"), ok);
    if (!ok) {
      res.status = 404;
      res.set_content(R"({"status":-1,"desc":"no demo reply for this endpoint"})", "application/json");
      return;
    }
    auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f", now);
    res.set_content(replaceAll(body, "${now}", stamp), "application/json; charset=utf-8");
    return;
  }
  fs::path file = root / "files" / path;
  std::error_code ec;
  if (!path.empty() && fs::is_regular_file(file, ec)) {
    std::string body = readFile(file, ok);
    if (ok) {
      res.set_content(body, contentType(file));
      return;
    }
  }
  res.status = 404;
  res.set_content("not found\n", "text/plain");
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8180;
  fs::path root = KL_DEMO_ROOT;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (a == "--root" && i + 1 < argc) root = argv[++i];
    else if (a == "--quiet") quiet = true;
    else {
      std::cerr << "usage: demo-server [--port N] [--root DIR] [--quiet]\n";
      return 2;
    }
  }
  if (!fs::is_directory(root / "replies")) {
    std::cerr << "demo-server: no replies/ in " << root << "\n";
    return 1;
  }

  // Stop cleanly on SIGINT/SIGTERM: a thread waits for them, the others never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  server.set_keep_alive_timeout(1);
  auto handler = [&root](const httplib::Request& req, httplib::Response& res) { serve(root, req, res); };
  server.Get("(.*)", handler);
  server.Post("(.*)", handler);
  server.Put("(.*)", handler);
  server.Delete("(.*)", handler);
  if (!quiet) {
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::time_t t = std::time(nullptr);
      char when[32];
      std::strftime(when, sizeof when, "%H:%M:%S", std::localtime(&t));
      std::printf("%s %s %s%s -> %d %zu\n", when, req.method.c_str(), req.get_header_value("Host").c_str(),
                  req.target.c_str(), res.status, res.body.size());
      std::fflush(stdout);
    });
  }
  if (port == 0) port = server.bind_to_any_port("127.0.0.1");
  else if (!server.bind_to_port("127.0.0.1", port)) port = -1;
  if (port <= 0) {
    std::cerr << "demo-server: cannot listen on 127.0.0.1\n";
    return 1;
  }
  std::printf("demo-server: serving %s on 127.0.0.1:%d\nKALIMORA_HOSTS=*=127.0.0.1:%d\n", root.c_str(), port, port);
  std::fflush(stdout);

  std::thread waiter([&server, stopSignals] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
  });
  server.listen_after_bind();
  pthread_kill(waiter.native_handle(), SIGTERM);  // a listen that ended on its own frees the waiter
  waiter.join();
  return 0;
}
