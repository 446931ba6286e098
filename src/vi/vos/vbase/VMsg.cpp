/*
 * Keeps a process-wide bus. VMsgInit creates the Bus with its carrier and subscription list, and
 * VMsgUnInit deletes it, both under a lock that is never destroyed. VMsgPost queues a task through
 * PostToMain, and on the main thread that task reaches onUserCommand and then VMsgDispatch, which
 * offers the message to matching observers in list order. Each entry point reads g_bus under
 * BusLock and fails or does nothing while it is null.
 */
#include "vi/vos/vbase/VMsg.h"

#include <mutex>
#include <new>
#include <utility>

#include "platform/core/run_loop.h"
#include "vi/vos/vbase/VArray.h"
#include "vi/vos/vsi/VMutex.h"

namespace _tolvan_vi {

namespace {

// One subscription; an entry whose id is kVMsgAll matches every dispatched id.
struct ObserverEntry {
  CVMsgObserver* observer;
  unsigned id;
};

struct Bus {
  EnvPostMsg carrier;
  CVArray<ObserverEntry, const ObserverEntry&> observers;
};

// "VMsgMutex": lives for the whole process so that a dispatch on the main thread and the last
// shut-down on another thread never meet a destroyed lock.
CVMutex& BusLock() {
  static CVMutex* lock = [] {
    auto* m = new CVMutex;
    m->Create(u"VMsgMutex");
    return m;
  }();
  return *lock;
}

Bus* g_bus = nullptr;

// The poster has a mutex of its own, apart from BusLock, which VMsgPost is holding when it reaches
// PostToMain.
std::mutex g_posterMutex;
VMainPoster g_poster;

void PostToMain(std::function<void()> task) {
  // The poster is copied under the mutex and called after the mutex is released, so a poster that
  // itself calls VMsgSetMainPoster does not block on g_posterMutex.
  VMainPoster poster;
  {
    std::lock_guard<std::mutex> lock(g_posterMutex);
    poster = g_poster;
  }
  if (poster) poster(std::move(task));
  else pf::onMain(std::move(task));
}

}  // namespace

int VMsgInit() {
  CVMutex& lock = BusLock();
  lock.Lock(-1);
  int ok = 1;
  if (!g_bus) {
    g_bus = new (std::nothrow) Bus;
    ok = g_bus ? 1 : 0;
  }
  lock.Unlock();
  return ok;
}

int VMsgUnInit() {
  CVMutex& lock = BusLock();
  lock.Lock(-1);
  delete g_bus;
  g_bus = nullptr;
  lock.Unlock();
  return 0;
}

bool VMsgDispatch(unsigned id, unsigned arg1, int arg2) {
  if (id <= kVMsgAll) return false;
  CVMutex& lock = BusLock();
  lock.Lock(-1);
  bool received = false;
  if (g_bus) {
    // An observer may add or remove entries while it runs; index against the live count.
    for (int i = 0; g_bus && i < g_bus->observers.GetSize(); ++i) {
      // Copied by value so that an observer removed during Update leaves nothing dangling here.
      ObserverEntry e = g_bus->observers[i];
      if ((e.id != id && e.id != kVMsgAll) || !e.observer) continue;
      received = true;
      if (e.observer->Update(id, arg1, arg2) != 0) break;
    }
  }
  lock.Unlock();
  return received;
}

int VMsgAddObserver(CVMsgObserver* observer, unsigned id) {
  if (!observer) return 0;
  CVMutex& lock = BusLock();
  lock.Lock(-1);
  int ok = 0;
  if (g_bus) {
    int before = g_bus->observers.GetSize();
    g_bus->observers.Add(ObserverEntry{observer, id});
    ok = g_bus->observers.GetSize() > before ? 1 : 0;
  }
  lock.Unlock();
  return ok;
}

int VMsgRemoveObserver(CVMsgObserver* observer, unsigned id) {
  CVMutex& lock = BusLock();
  lock.Lock(-1);
  int removed = 0;
  // Walking backwards stops RemoveAt from shifting an unvisited entry into a slot that was already
  // checked.
  for (int i = g_bus ? g_bus->observers.GetSize() - 1 : -1; i >= 0; --i) {
    const ObserverEntry& e = g_bus->observers[i];
    if (e.observer == observer && e.id == id) {
      g_bus->observers.RemoveAt(i);
      ++removed;
    }
  }
  lock.Unlock();
  return removed;
}

bool EnvPostMsg::PostMessage_arg1_arg2(unsigned id, unsigned arg1, int arg2) {
  _MsgParam_t param{id, arg1, arg2};
  PostToMain([param] { onUserCommand(param); });
  return true;
}

int EnvPostMsg::onUserCommand(const _MsgParam_t& param) {
  if (param.id > kVMsgAll) VMsgDispatch(param.id, param.arg1, param.arg2);
  return 0;
}

bool VMsgPost(unsigned id, unsigned arg1, int arg2) {
  CVMutex& lock = BusLock();
  lock.Lock(-1);
  bool ok = g_bus && g_bus->carrier.PostMessage_arg1_arg2(id, arg1, arg2);
  lock.Unlock();
  return ok;
}

void VMsgSetMainPoster(VMainPoster poster) {
  std::lock_guard<std::mutex> lock(g_posterMutex);
  g_poster = std::move(poster);
}

}  // namespace _tolvan_vi
