/*
 * Keeps registrations in a mutex-guarded vector of shared entries. A post copies the matching
 * entries under the lock and calls them with the lock released. Removal sets an entry's atomic
 * flag before dropping it, so a delivery that already holds a copy skips it. Entries whose owner
 * has expired are purged only after a post has met one. Every removal path hands the removed
 * entries back, so their callbacks are destroyed after the mutex is unlocked.
 */
#include "platform/core/notification_center.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace pf {

namespace {

// Compares control blocks rather than pointers, so it still matches after the owner has expired.
bool sameOwner(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// A default weak_ptr has no control block, but an expired one still does, so an owner that is
// already gone still counts as an owner here.
bool hasNoOwner(const std::weak_ptr<void>& w) { return sameOwner(w, std::weak_ptr<void>()); }

}  // namespace

struct NotificationCenter::Impl {
  struct Entry {
    ObserverToken token;
    std::string name;
    std::weak_ptr<void> owner;
    // Recorded at registration because the empty weak_ptr of an ownerless entry reports expired
    // and must not be taken for a dead owner.
    bool owned;
    const void* sender;
    Callback callback;
    // Read by post() without the mutex, hence atomic; it is set under the mutex before the entry
    // leaves the vector.
    std::atomic<bool> removed{false};
  };

  mutable std::mutex mutex;
  std::vector<std::shared_ptr<Entry>> entries;  // registration order
  ObserverToken nextToken = 1;

  // Caller holds the mutex. The removed entries are returned so that their callbacks (and what
  // those capture) are destroyed outside the lock.
  template <class Pred>
  std::vector<std::shared_ptr<Entry>> removeIf(Pred pred) {
    std::vector<std::shared_ptr<Entry>> gone;
    std::vector<std::shared_ptr<Entry>> kept;
    kept.reserve(entries.size());
    for (auto& e : entries) {
      if (pred(*e)) {
        e->removed = true;
        gone.push_back(std::move(e));
      } else {
        kept.push_back(std::move(e));
      }
    }
    entries.swap(kept);
    return gone;
  }
};

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::shared() {
  static NotificationCenter* center = new NotificationCenter;  // lives through exit
  return *center;
}

void NotificationCenter::resetShared() {
  auto& im = *shared().impl_;
  std::vector<std::shared_ptr<Impl::Entry>> gone;
  {
    std::lock_guard lock(im.mutex);
    // `gone` outlives the inner scope, so the callbacks are destroyed after the unlock.
    gone = im.removeIf([](const Impl::Entry&) { return true; });
  }
}

ObserverToken NotificationCenter::addObserver(std::string name, std::weak_ptr<void> owner,
                                              Callback callback, const void* sender) {
  auto e = std::make_shared<Impl::Entry>();
  e->name = std::move(name);
  e->owned = !hasNoOwner(owner);
  e->owner = std::move(owner);
  e->sender = sender;
  e->callback = std::move(callback);
  std::lock_guard lock(impl_->mutex);
  // Starts at 1 and only grows, so 0 is never handed out.
  e->token = impl_->nextToken++;
  impl_->entries.push_back(e);
  return e->token;
}

ObserverToken NotificationCenter::addObserver(std::string name, Callback callback,
                                              const void* sender) {
  return addObserver(std::move(name), std::weak_ptr<void>(), std::move(callback), sender);
}

void NotificationCenter::removeObserver(ObserverToken token) {
  // Declared before the lock, so it is destroyed after the lock is released.
  std::vector<std::shared_ptr<Impl::Entry>> gone;
  std::lock_guard lock(impl_->mutex);
  gone = impl_->removeIf([&](const Impl::Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const std::weak_ptr<void>& owner) {
  // Ownerless observers can be removed only by their token.
  if (hasNoOwner(owner)) return;
  std::vector<std::shared_ptr<Impl::Entry>> gone;
  std::lock_guard lock(impl_->mutex);
  gone = impl_->removeIf([&](const Impl::Entry& e) { return e.owned && sameOwner(e.owner, owner); });
}

void NotificationCenter::removeObserver(const std::weak_ptr<void>& owner, std::string_view name) {
  if (hasNoOwner(owner)) return;
  std::vector<std::shared_ptr<Impl::Entry>> gone;
  std::lock_guard lock(impl_->mutex);
  gone = impl_->removeIf(
      [&](const Impl::Entry& e) { return e.owned && e.name == name && sameOwner(e.owner, owner); });
}

void NotificationCenter::post(const Notification& n) {
  std::vector<std::shared_ptr<Impl::Entry>> targets;
  {
    std::lock_guard lock(impl_->mutex);
    for (const auto& e : impl_->entries) {
      if (e->name == n.name && (!e->sender || e->sender == n.sender)) targets.push_back(e);
    }
  }
  bool sawGone = false;
  for (const auto& e : targets) {
    // Catches removals made by an earlier callback in this same delivery.
    if (e->removed) continue;
    std::shared_ptr<void> keep;
    if (e->owned) {
      // Holding `keep` across the call keeps the owner alive even if the callback drops the last
      // outside reference to it.
      keep = e->owner.lock();
      if (!keep) {
        sawGone = true;
        continue;
      }
    }
    e->callback(n);
  }
  if (sawGone) {
    std::vector<std::shared_ptr<Impl::Entry>> gone;
    std::lock_guard lock(impl_->mutex);
    // One sweep drops every expired owner, not only the ones met in this delivery.
    gone = impl_->removeIf([](const Impl::Entry& e) { return e.owned && e.owner.expired(); });
  }
}

void NotificationCenter::post(std::string name, const void* sender, Value userInfo) {
  Notification n;
  n.name = std::move(name);
  n.sender = sender;
  n.userInfo = std::move(userInfo);
  post(n);
}

std::size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(impl_->mutex);
  std::size_t n = 0;
  for (const auto& e : impl_->entries)
    if (!e->owned || !e->owner.expired()) ++n;
  return n;
}

}  // namespace pf
