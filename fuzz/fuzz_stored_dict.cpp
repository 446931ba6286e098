// Any bytes as the user defaults file or the keychain file: reading never crashes, and after a
// reported store the new entry reads back from the file together with every entry that read
// before it (a damaged file is moved aside, never silently lost).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/keychain.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"

namespace {

void setUpHome() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string root = "/tmp/fuzz_stored_dict." + std::to_string(::getpid());
  pf::files::makeDirs(root);
  pf::AppHome::setRoot(root);
  static const std::string folder = root;
  std::atexit([] { pf::files::remove(folder); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setUpHome();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pf::files::remove(pf::AppHome::library());
  pf::files::makeDirs(pf::AppHome::preferences());

  // User defaults.
  pf::UserDefaults::resetStandard();
  auto& defaults = pf::UserDefaults::standard();
  if (!pf::files::writeAtomic(defaults.path(), bytes).ok()) std::abort();
  pf::Value before = defaults.objectForKey("a").copy();
  (void)defaults.stringForKey("b");
  (void)defaults.dictionaryForKey("c");
  if (defaults.set("fuzz.marker", pf::Value(42))) {
    if (!defaults.synchronize().ok()) std::abort();
    pf::UserDefaults::resetStandard();
    if (pf::UserDefaults::standard().integerForKey("fuzz.marker") != 42) std::abort();
    if (!(pf::UserDefaults::standard().objectForKey("a") == before)) std::abort();
  }

  // Keychain.
  pf::Keychain::resetShared();
  auto& keychain = pf::Keychain::shared();
  if (!pf::files::writeAtomic(keychain.path(), bytes, 0600).ok()) std::abort();
  auto old = keychain.get("s", "a");
  (void)keychain.accessibility("s", "a");
  if (keychain.setText("fuzz", "marker", "value").ok()) {
    pf::Keychain::resetShared();
    if (pf::Keychain::shared().getText("fuzz", "marker") != std::optional<std::string>("value")) std::abort();
    if (pf::Keychain::shared().get("s", "a") != old) std::abort();
  }
  pf::Keychain::resetShared();
  pf::UserDefaults::resetStandard();
  return 0;
}
