#include "platform/core/user_defaults.h"

#include <cstdlib>
#include <mutex>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/plist.h"
#include "platform/core/run_loop.h"
#include "platform/core/stored_dict.h"
#include "platform/core/utf16.h"

namespace pf {
namespace {
constexpr unsigned kFileMode = 0600;  // tokens and the user's details: the owner only
}  // namespace

struct UserDefaults::Impl : std::enable_shared_from_this<UserDefaults::Impl> {
  mutable std::mutex mutex;
  bool loaded = false;
  std::string path;
  Value dict = Value::dict();
  bool damaged = false;
  bool pending = false;    // changes not on disk yet (not written, or the write failed)
  bool scheduled = false;  // a write is posted to the main loop
  std::uint64_t writes = 0;

  // Caller holds the mutex.
  void ensureLoaded() {
    if (loaded) return;
    path = files::join(AppHome::preferences(), AppHome::bundleIdentifier() + ".plist");
    auto in = detail::loadDict(path, "user defaults");
    dict = in.dict;
    damaged = in.damaged;
    pending = false;
    loaded = true;
  }

  Value get(std::string_view key) {
    std::lock_guard lock(mutex);
    ensureLoaded();
    return dict.get(key).copy();
  }

  // Caller holds the mutex.
  Result<bool> write() {
    auto xml = plist::toXml(dict);
    Result<bool> done = xml.ok() ? detail::saveXml(path, xml.value(), kFileMode, damaged, "user defaults")
                                 : Result<bool>(xml.error());
    ++writes;
    pending = !done.ok();
    if (!done.ok()) log::warn("user defaults: " + done.error().message);
    return done;
  }

  // Caller holds the mutex.
  Result<bool> flush() {
    if (!loaded || !pending) return true;
    return write();
  }

  // Caller holds the mutex. The changes of one run-loop turn go to disk together, once, at the
  // end of the turn: launch sets several keys in a row.
  void changed() {
    pending = true;
    if (scheduled) return;
    scheduled = true;
    // Clears `scheduled` when the write ran or the loop dropped it unrun (the change then waits
    // for the next one, synchronize() or the end of the process).
    struct Posted {
      std::weak_ptr<Impl> impl;
      bool ran = false;
      ~Posted() {
        if (ran) return;
        if (auto im = impl.lock()) {
          std::lock_guard lock(im->mutex);
          im->scheduled = false;
        }
      }
    };
    auto posted = std::make_shared<Posted>();
    posted->impl = weak_from_this();
    RunLoop::main().post([posted] {
      posted->ran = true;
      if (auto im = posted->impl.lock()) {
        std::lock_guard lock(im->mutex);
        im->scheduled = false;
        (void)im->flush();  // a failure is logged; the change stays pending
      }
    });
  }
};

UserDefaults::UserDefaults() : impl_(std::make_shared<Impl>()) {}
UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
  static UserDefaults* d = [] {
    auto* made = new UserDefaults;  // lives through exit
    // What a run-loop turn has not written yet is written at a normal exit.
    std::atexit([] { (void)UserDefaults::standard().synchronize(); });
    return made;
  }();
  return *d;
}

void UserDefaults::resetStandard() {
  auto& im = *standard().impl_;
  std::lock_guard lock(im.mutex);
  (void)im.flush();
  im.loaded = false;
  im.dict = Value::dict();
  im.damaged = false;
  im.pending = false;
}

Value UserDefaults::objectForKey(std::string_view key) const { return impl_->get(key); }

std::string UserDefaults::stringForKey(std::string_view key) const {
  Value v = impl_->get(key);
  if (v.isText()) return v.text();
  if (v.isNumber()) return v.description();
  return {};
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const { return impl_->get(key).asInt(); }
bool UserDefaults::boolForKey(std::string_view key) const { return impl_->get(key).asBool(); }
double UserDefaults::doubleForKey(std::string_view key) const { return impl_->get(key).asReal(); }

Value UserDefaults::arrayForKey(std::string_view key) const {
  Value v = impl_->get(key);
  return v.isArray() ? v : Value();
}

Value UserDefaults::dictionaryForKey(std::string_view key) const {
  Value v = impl_->get(key);
  return v.isDict() ? v : Value();
}

bool UserDefaults::has(std::string_view key) const {
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  return impl_->dict.has(key);
}

bool UserDefaults::set(std::string_view key, const Value& value) {
  if (value.isNull()) {
    remove(key);
    return true;
  }
  // Refuse what a property list cannot hold before anything changes, in memory or on disk. The
  // new entry alone is enough to check, unless its key is not valid UTF-8: then it may read back
  // as a key already stored, which only the whole dictionary shows.
  Value entry = Value::dict();
  entry.set(key, value);
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  bool ok;
  if (isValidUtf8(key)) {
    ok = plist::toXml(entry).ok();
  } else {
    Value candidate = impl_->dict.copy();
    candidate.set(key, value);
    ok = plist::toXml(candidate).ok();
  }
  if (!ok) {
    log::warn("user defaults: refused a value for \"" + std::string(key) +
              "\" that a property list cannot hold");
    return false;
  }
  impl_->dict.set(key, value.copy());
  impl_->changed();
  return true;
}

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  if (!impl_->dict.has(key)) return;
  impl_->dict.remove(key);
  impl_->changed();
}

Result<bool> UserDefaults::synchronize() {
  std::lock_guard lock(impl_->mutex);
  return impl_->flush();
}

std::uint64_t UserDefaults::fileWrites() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->writes;
}

std::string UserDefaults::path() const {
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  return impl_->path;
}

}  // namespace pf
