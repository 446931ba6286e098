// The app's home: one root folder per run, with the folders the app writes to, and the bundle's
// resource folder. Any thread (guarded by a mutex); paths are returned by value.
//
// The root is set by the test harness (a temporary folder) or by scripts/run; otherwise it is
// env KALIMORA_HOME, else $XDG_DATA_HOME/kalimora, else ~/.local/share/kalimora. Resources come
// from env KALIMORA_RESOURCES, else <repo>/resources found through env KL_SOURCE_DIR or by
// walking up from the executable. Sub-folders are made when a root is chosen.
#pragma once

#include <string>
#include <string_view>

namespace pf {

class AppHome {
 public:
  static std::string root();
  static std::string documents();    // root/documents
  static std::string library();      // root/library
  static std::string caches();       // root/library/Caches
  // caches()/folder/name, made in one allocation (cache paths are asked for by the thousand).
  static std::string inCaches(std::string_view folder, std::string_view name);
  static std::string preferences();  // root/library/Preferences
  static std::string temporary();    // root/tmp
  static std::string resources();    // the bundle's resource folder ("" when none was found)

  // Makes the folder and its sub-folders; false when it could not.
  static bool setRoot(const std::string& path);
  static void setResources(const std::string& path);
  // Back to the defaults taken from the environment (for tests).
  static void reset();

  // "app" unless set; names the preferences file.
  static std::string bundleIdentifier();
  static void setBundleIdentifier(const std::string& identifier);

  // The path of "name.type" in the resources, else of "name@2x.type"; "" when neither exists.
  // An empty type looks for `name` as given.
  static std::string pathForResource(std::string_view name, std::string_view type);
  // The same for a picture shown on a screen of `scale` pixels a point: from 2 up, "name@2x.type"
  // comes first, as a phone picks the picture drawn for its screen.
  static std::string pathForResource(std::string_view name, std::string_view type, double scale);
};

}  // namespace pf
