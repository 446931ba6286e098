// Any request path and target for the demo server: answering never crashes and never serves a
// file from outside its folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/demo-server/demo_server.h"

namespace fs = std::filesystem;

namespace {

const std::string kSecret = "OUTSIDE-THE-DEMO-FOLDER";

// <tmp>/secret.txt and friends lie outside the served folder <tmp>/root.
const fs::path& root() {
  static const fs::path dir = [] {
    fs::path base = fs::temp_directory_path() / ("fuzz_demo_paths." + std::to_string(::getpid()));
    fs::create_directories(base / "root" / "files" / "voice");
    fs::create_directories(base / "root" / "replies" / "api");
    fs::create_directories(base / "root" / "pictures");
    std::ofstream(base / "secret.txt") << kSecret;
    std::ofstream(base / "secret.php.json") << kSecret;
    std::ofstream(base / "root" / "files" / "voice" / "a.m4a") << "voice";
    std::ofstream(base / "root" / "replies" / "api" / "wall.php.json") << R"({"status":0,"t":${now}})";
    std::ofstream(base / "root" / "pictures" / "abc123.jpg") << "jpeg";
    static const fs::path folder = base;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(folder, ec);
    });
    return base / "root";
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The path as the server library hands it over (decoded), and the raw target.
  auto q = text.find('?');
  httplib::Request req;
  req.method = "GET";
  req.path = text.substr(0, q);
  req.target = text;
  httplib::Response res;
  demo::serve(root(), req, res);
  if (res.body.find(kSecret) != std::string::npos) std::abort();
  if (res.status != 200 && res.status != 400 && res.status != 404 && res.status != -1) std::abort();
  (void)demo::pictureId(text);
  return 0;
}
