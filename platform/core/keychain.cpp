/*
 * Keeps secrets in memory as a map from (service, account) to data plus an accessibility text. The
 * map is loaded on first use from a plist file in the app home and written back whole on every
 * change. Each public method takes the one mutex and calls ensureLoaded before touching the map.
 * set and remove build the next map as a copy, save it, and adopt it only when the write
 * succeeded. shared() is the process-wide instance, and resetShared makes the next call reload
 * from the file.
 */
#include "platform/core/keychain.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/plist.h"
#include "platform/core/stored_dict.h"

namespace pf {

namespace {
constexpr unsigned kFileMode = 0600;  // secrets: the owner only

// The accessibility text is stored as given; on load it is read with asText.
struct Item {
  Bytes data;
  std::string accessibility;
};
using ItemKey = std::pair<std::string, std::string>;  // service, account
}  // namespace

struct Keychain::Impl {
  mutable std::mutex mutex;
  // Cleared by resetShared, so the next method call reads the file again and recomputes path.
  bool loaded = false;
  std::string path;
  // An ordered map, so save writes items sorted by service, then account.
  std::map<ItemKey, Item> items;
  // Taken from the load result and passed to every save, which uses it to keep a damaged file
  // aside.
  bool damaged = false;

  // Caller holds the mutex. The file is a dictionary {"items": [{service, account,
  // accessibility, data}, ...]}; entries that are not well formed are skipped, not fatal.
  void ensureLoaded() {
    if (loaded) return;
    // The path is computed at load time, so after resetShared it follows the current app home.
    path = files::join(AppHome::library(), "keychain.plist");
    auto in = detail::loadDict(path, "keychain");
    items.clear();
    damaged = in.damaged;
    for (const Value& e : in.dict.get("items").items()) {
      if (!e.isDict() || !e.get("service").isText() || !e.get("account").isText() ||
          !e.get("data").isBytes())
        continue;
      // If the file holds the same (service, account) twice, the later entry overwrites the
      // earlier.
      items[{e.get("service").text(), e.get("account").text()}] =
          Item{e.get("data").bytes(), e.get("accessibility").asText()};
    }
    loaded = true;
  }

  // Caller holds the mutex.
  Result<bool> save(const std::map<ItemKey, Item>& next) {
    Value list = Value::array();
    for (const auto& [key, item] : next) {
      list.push(Value::dict({{"service", key.first},
                             {"account", key.second},
                             {"accessibility", item.accessibility},
                             {"data", item.data}}));
    }
    auto xml = plist::toXml(Value::dict({{"items", list}}));
    // A conversion failure returns before the file is touched.
    if (!xml.ok()) return xml.error();
    auto done = detail::saveXml(path, xml.value(), kFileMode, damaged, "keychain");
    // The failure is logged and still returned to the caller, which then keeps its old map.
    if (!done.ok()) log::warn("keychain: " + done.error().message);
    return done;
  }

  // The pointer stays valid only while the mutex is held and items is unchanged.
  const Item* find(std::string_view service, std::string_view account) {
    auto it = items.find(ItemKey{std::string(service), std::string(account)});
    return it == items.end() ? nullptr : &it->second;
  }
};

Keychain::Keychain() : impl_(std::make_unique<Impl>()) {}
Keychain::~Keychain() = default;

Keychain& Keychain::shared() {
  static Keychain* k = new Keychain;  // lives through exit
  return *k;
}

// This affects only the shared instance; other Keychain objects keep what they loaded.
void Keychain::resetShared() {
  auto& im = *shared().impl_;
  std::lock_guard lock(im.mutex);
  im.loaded = false;
  im.items.clear();
  im.damaged = false;
}

Result<bool> Keychain::set(std::string_view service, std::string_view account, const Bytes& data,
                           std::string_view accessibility) {
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  // Memory changes only once the file holds the change: a failed write is not reported as stored.
  auto next = impl_->items;
  // An existing item is replaced whole, including its accessibility.
  next[ItemKey{std::string(service), std::string(account)}] = Item{data, std::string(accessibility)};
  auto done = impl_->save(next);
  if (done.ok()) impl_->items = std::move(next);
  return done;
}

Result<bool> Keychain::setText(std::string_view service, std::string_view account,
                               std::string_view text, std::string_view accessibility) {
  // The text bytes are copied as they are, with no terminator.
  return set(service, account, Bytes(text.begin(), text.end()), accessibility);
}

std::optional<Bytes> Keychain::get(std::string_view service, std::string_view account) const {
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  if (const Item* item = impl_->find(service, account)) return item->data;
  return std::nullopt;
}

std::optional<std::string> Keychain::getText(std::string_view service,
                                             std::string_view account) const {
  auto bytes = get(service, account);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> Keychain::accessibility(std::string_view service,
                                                   std::string_view account) const {
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  if (const Item* item = impl_->find(service, account)) return item->accessibility;
  return std::nullopt;
}

Result<bool> Keychain::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(impl_->mutex);
  impl_->ensureLoaded();
  auto next = impl_->items;
  // A missing item returns false without writing the file.
  if (next.erase(ItemKey{std::string(service), std::string(account)}) == 0) return false;
  auto done = impl_->save(next);
  // The write error is returned, and memory keeps the item.
  if (!done.ok()) return done;
  impl_->items = std::move(next);
  return true;
}

std::string Keychain::path() const {
  std::lock_guard lock(impl_->mutex);
  // Loading here fixes the path, so path() also works before any item is stored.
  impl_->ensureLoaded();
  return impl_->path;
}

}  // namespace pf
