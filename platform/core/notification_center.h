// Named notifications, delivered synchronously on the posting thread, as the phone did.
//
// Any thread may add, remove and post. post() calls the matching observers on the calling thread,
// in the order they were added, outside any lock: an observer may add or remove observers (itself
// included) while it is being called. Observers removed during a delivery are not called after
// their removal; observers added during a delivery get the next post, not this one.
//
// Observers are held weakly through an owner: once the owner is gone the observer is skipped and
// dropped. The owner is kept alive for the length of each call. An observer added without an owner
// lives until it is removed by its token.
//
// Senders are identities only (`const void*`, never dereferenced): an observer may ask for the
// notifications of one sender; nullptr means any sender.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace pf {

struct Notification {
  std::string name;
  const void* sender = nullptr;
  Value userInfo;  // a dictionary, or null
};

using ObserverToken = std::uint64_t;  // 0 is never a valid token

class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  static NotificationCenter& shared();
  // For tests: forget every observer of the shared centre.
  static void resetShared();

  ObserverToken addObserver(std::string name, std::weak_ptr<void> owner, Callback callback,
                            const void* sender = nullptr);
  ObserverToken addObserver(std::string name, Callback callback, const void* sender = nullptr);

  void removeObserver(ObserverToken token);
  // Removes every observer of this owner (works from the owner's destructor with
  // weak_from_this(), whose control block is still the same).
  void removeObserver(const std::weak_ptr<void>& owner);
  void removeObserver(const std::weak_ptr<void>& owner, std::string_view name);

  void post(const Notification& notification);
  void post(std::string name, const void* sender = nullptr, Value userInfo = Value());

  std::size_t observerCount() const;  // live registrations, for tests

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pf
