/*
 * Keeps one process-wide set of app folder paths behind a single mutex, each worked out on first
 * use and then cached. The root comes from the environment or from setRoot, and choosing it also
 * makes its standard sub-folders; every folder accessor joins a fixed sub-path onto that root. The
 * caches path is cached apart from the root, so setRoot and reset must clear it along with the
 * root. Resources are found separately, from the environment or by walking up from the running
 * executable, and pathForResource looks up files inside them.
 */
#include "platform/core/app_home.h"
#include "platform/core/application_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/core/files.h"
#include "platform/core/log.h"

namespace fs = std::filesystem;

namespace pf {

namespace {

struct HomeState {
  std::mutex mutex;
  // Filled by rootLocked on first use, or by setRoot; reset clears it, so the next call reads the
  // environment again.
  std::optional<std::string> root;       // chosen lazily
  std::optional<std::string> resources;  // chosen lazily
  std::optional<std::string> caches;     // made from root once: cache paths are asked for a lot
  std::string bundleId = "app";
};

HomeState& state() {
  // Allocated and never destroyed, so callers still get a live object during static destruction.
  static HomeState* s = new HomeState;
  return *s;
}

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string defaultRoot() {
  std::string v = envOr("KALIMORA_HOME");
  if (!v.empty()) return v;
  v = envOr("XDG_DATA_HOME");
  if (!v.empty()) return files::join(v, "kalimora");
  v = envOr("HOME");
  if (v.empty()) v = "/tmp";
  return files::join(v, ".local/share/kalimora");
}

bool looksLikeRepo(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir / "resources", ec) && fs::exists(dir / "CMakeLists.txt", ec);
}

std::string defaultResources() {
  std::string v = envOr("KALIMORA_RESOURCES");
  if (!v.empty()) return v;
  v = envOr("KL_SOURCE_DIR");
  if (!v.empty() && files::isDirectory(files::join(v, "resources"))) return files::join(v, "resources");
  // From the executable: an installed layout keeps resources/ beside it; a build tree sits
  // somewhere below the repository.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Walks up one folder at a time. A repository (resources/ plus CMakeLists.txt) counts at any
  // level, but a bare resources/ only counts beside the executable itself.
  for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (looksLikeRepo(dir)) return (dir / "resources").string();
    if (fs::is_directory(dir / "resources", ec) && dir == exe.parent_path())
      return (dir / "resources").string();
    // The parent of "/" is "/" again, so without this stop the walk would never end.
    if (dir == dir.root_path()) break;
  }
  return {};
}

bool makeTree(const std::string& root) {
  bool ok = true;
  for (const char* sub : {"documents", "library/Caches", "library/Preferences", "tmp"})
    ok = files::makeDirs(files::join(root, sub)) && ok;
  return ok;
}

// The caller must already hold s.mutex. Failing to make the folders is only logged, and the path
// is still returned.
std::string rootLocked(HomeState& s) {
  if (!s.root) {
    s.root = defaultRoot();
    if (!makeTree(*s.root)) log::warn("cannot make the app home at " + *s.root);
  }
  return *s.root;
}

std::string under(const char* sub) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return files::join(rootLocked(s), sub);
}

}  // namespace

std::string AppHome::root() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return rootLocked(s);
}

std::string AppHome::documents() { return under("documents"); }
std::string AppHome::library() { return under("library"); }
std::string applicationSupportDirectory() { return under("library/Application Support"); }
std::string AppHome::caches() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Built once per root, because cache paths are asked for often. setRoot and reset clear it so it
  // never points at an old root.
  if (!s.caches) s.caches = files::join(rootLocked(s), "library/Caches");
  return *s.caches;
}
std::string AppHome::inCaches(std::string_view folder, std::string_view name) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.caches) s.caches = files::join(rootLocked(s), "library/Caches");
  std::string path;
  // The two extra bytes are for the two '/' separators, so the appends below fit in one
  // allocation.
  path.reserve(s.caches->size() + folder.size() + name.size() + 2);
  path.append(*s.caches).append(1, '/').append(folder).append(1, '/').append(name);
  return path;
}

std::string AppHome::preferences() { return under("library/Preferences"); }
std::string AppHome::temporary() { return under("tmp"); }

std::string AppHome::resources() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.resources) s.resources = defaultResources();
  return *s.resources;
}

bool AppHome::setRoot(const std::string& path) {
  std::string absolute = path;
  std::error_code ec;
  if (!path.empty()) {
    auto abs = fs::absolute(path, ec);
    if (!ec) absolute = abs.lexically_normal().string();
  }
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  if (absolute.empty()) return false;
  // The folders are made before the lock is taken, so other threads are not held up by file system
  // work.
  bool ok = makeTree(absolute);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.root = absolute;
  s.caches.reset();
  return ok;
}

void AppHome::setResources(const std::string& path) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.resources = path;
}

void AppHome::reset() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.root.reset();
  s.caches.reset();
  s.resources.reset();
  s.bundleId = "app";
}

std::string AppHome::bundleIdentifier() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.bundleId;
}

void AppHome::setBundleIdentifier(const std::string& identifier) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.bundleId = identifier.empty() ? "app" : identifier;
}

std::string AppHome::pathForResource(std::string_view name, std::string_view type) {
  return pathForResource(name, type, 1.0);
}

std::string AppHome::pathForResource(std::string_view name, std::string_view type, double scale) {
  if (name.empty()) return {};
  // A name must stay inside the resources: no climbing out with "..".
  for (std::string_view part : {name, type}) {
    // This rejects any "..", even one inside a name such as "a..b", and embedded zero bytes.
    if (part.find("..") != std::string_view::npos || part.find('\0') != std::string_view::npos)
      return {};
  }
  std::string dir = resources();
  if (dir.empty()) return {};
  std::string base(name);
  std::string ext;
  if (!type.empty()) {
    ext = ".";
    ext += (type.front() == '.') ? type.substr(1) : type;
  }
  const std::string plain = base + ext, doubled = base + "@2x" + ext;
  // The @2x file is tried first only at a scale of 2 or more with a type given. With an empty
  // type, "README" is tried before "README@2x" at any scale.
  const bool doubleFirst = scale >= 2 && !ext.empty();
  for (const std::string& candidate : {doubleFirst ? doubled : plain, doubleFirst ? plain : doubled}) {
    std::string path = files::join(dir, candidate);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return path;
  }
  return {};
}

}  // namespace pf
