#include "platform/core/user_defaults.h"

#include <mutex>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/plist.h"
#include "platform/core/stored_dict.h"

namespace pf {
namespace {
constexpr unsigned kFileMode = 0600;  // tokens and the user's details: the owner only
}  // namespace

struct UserDefaults::Impl {
  mutable std::mutex mutex;
  bool loaded = false;
  std::string path;
  Value dict = Value::dict();
  bool damaged = false;
  bool dirty = false;  // the last write failed

  // Caller holds the mutex.
  void ensureLoaded() {
    if (loaded) return;
    path = files::join(AppHome::preferences(), AppHome::bundleIdentifier() + ".plist");
    auto in = detail::loadDict(path, "user defaults");
    dict = in.dict;
    damaged = in.damaged;
    dirty = false;
    loaded = true;
  }

  Value get(std::string_view key) {
    std::lock_guard lock(mutex);
    ensureLoaded();
    return dict.get(key).copy();
  }

  // Caller holds the mutex.
  Result<bool> write(const Value& candidate) {
    auto xml = plist::toXml(candidate);
    if (!xml.ok()) return xml.error();
    return save(xml.value());
  }

  Result<bool> save(const std::string& xml) {
    auto done = detail::saveXml(path, xml, kFileMode, damaged, "user defaults");
    dirty = !done.ok();
    if (!done.ok()) log::warn("user defaults: " + done.error().message);
    return done;
  }
};

UserDefaults::UserDefaults() : impl_(std::make_unique<Impl>()) {}
UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
  static UserDefaults* d = new UserDefaults;  // lives through exit
  return *d;
}

void UserDefaults::resetStandard() {
  auto& im = *standard().impl_;
  std::lock_guard lock(im.mutex);
  im.loaded = false;
  im.dict = Value::dict();
  im.damaged = false;
  im.dirty = false;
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
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  Value candidate = impl_->dict.copy();
  candidate.set(key, value.copy());
  // Refuse what a property list cannot hold before anything changes, in memory or on disk.
  auto xml = plist::toXml(candidate);
  if (!xml.ok()) {
    log::warn("user defaults: refused a value for \"" + std::string(key) +
              "\" that a property list cannot hold");
    return false;
  }
  impl_->dict = candidate;
  // The value stays in memory and synchronize() retries the write.
  if (auto saved = impl_->save(xml.value()); !saved)
    log::warn("user defaults: not written yet: " + saved.error().message);
  return true;
}

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  if (!impl_->dict.has(key)) return;
  impl_->dict.remove(key);
  if (auto saved = impl_->write(impl_->dict); !saved)
    log::warn("user defaults: not written yet: " + saved.error().message);
}

Result<bool> UserDefaults::synchronize() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->loaded || !impl_->dirty) return true;
  return impl_->write(impl_->dict);
}

std::string UserDefaults::path() const {
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  return impl_->path;
}

}  // namespace pf
