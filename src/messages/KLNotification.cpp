/*
 * Keeps one process-wide counter poller that, while someone is signed in, requests the
 * notification counters at once and then on a repeating timer. Each start first cancels the
 * previous timer and any request still in flight, so starts can be repeated freely. Replies come
 * back through requestSucces, which filters by request code, stores a successful object in the
 * message store and posts kShowNotification with the stored record.
 */
#include "messages/KLNotification.h"

#include <mutex>

#include "account/LoginManage.h"
#include "common/KLConstants.h"
#include "messages/KLMessageData.h"
#include "net/HTTPConnection.h"
#include "net/KLAPI.h"
#include "net/ResponseEnvelope.h"
#include "platform/core/notification_center.h"
#include "platform/core/run_loop.h"

namespace {

std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<KLNotification>& sharedPoller() {
  static std::shared_ptr<KLNotification> s;
  return s;
}

}  // namespace

std::shared_ptr<KLNotification> KLNotification::sharedInstance() {
  std::lock_guard lock(classMutex());
  auto& s = sharedPoller();
  if (!s) {
    // The constructor is protected, which std::make_shared cannot reach, so the object is built
    // with new.
    s.reset(new KLNotification());
    // The observers capture only a weak pointer, so the centre never keeps the poller alive; once
    // the last owner drops it, both lambdas find nothing to lock and do nothing.
    std::weak_ptr<KLNotification> weak = s;
    auto& centre = pf::NotificationCenter::shared();
    centre.addObserver("SUCCESFORLOGIN", weak, [weak](const pf::Notification&) {
      if (auto p = weak.lock()) p->pollNotification();
    });
    centre.addObserver("SUCCESFORLOGOUT", weak, [weak](const pf::Notification&) {
      if (auto p = weak.lock()) p->cancelPollNotification();
    });
  }
  return s;
}

void KLNotification::releaseInstance() {
  std::shared_ptr<KLNotification> gone;
  {
    std::lock_guard lock(classMutex());
    // The instance is swapped out under the lock but cancelled outside it, so cancellation never
    // runs while classMutex is held.
    gone.swap(sharedPoller());
  }
  if (gone) gone->cancelPollNotification();
}

KLNotification::~KLNotification() {
  if (timer_) timer_->invalidate();
}

void KLNotification::pollNotification() {
  // Sign-in is read first, but the cancel always runs, so a signed-out call works as a stop and
  // leaves the poller idle.
  bool signedIn = LoginManage::instance()->isLogin();
  cancelPollNotification();
  if (!signedIn) return;
  std::weak_ptr<KLNotification> weak = weak_from_this();
  timer_ = pf::Timer::schedule(frequency_, true, [weak](pf::Timer&) {
    if (auto p = weak.lock()) p->getNotification();
  });
  // The first tick runs now instead of one period later; with the default 60 the requests go at 0,
  // 60, 120 seconds.
  timer_->fire();
}

void KLNotification::cancelPollNotification() {
  // Without a live owner, such as during destruction, there is no handle to cancel a request by,
  // and only the timer is stopped.
  auto self = weak_from_this().lock();
  if (self) HTTPConnection::sharedInstance()->cancleDataRequest(self);
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void KLNotification::refreshPollNotification(double seconds) {
  frequency_ = seconds;
  pollNotification();
}

void KLNotification::getNotification() {
  auto self = weak_from_this().lock();
  if (!self) return;
  // An absent uid becomes an empty string in the request URL.
  std::string uid = LoginManage::instance()->uid().value_or("");
  HTTPConnection::sharedInstance()->requestData_withInfo(
      self, pf::Value::dict({{kRequestInfoCode, kNotificationRequestCode},
                             {kRequestInfoUrl, KLAPI::urlStringNotificationWithUid(uid)}}));
}

void KLNotification::requestSucces(RequestInfo info) {
  if (info[kRequestInfoCode].asText() != kNotificationRequestCode) return;
  // A reply without an integer status is no answer: storing it would wipe the badges.
  auto reply = ResponseEnvelope::of(info, ResponseEnvelope::StatusRule::Strict);
  if (!reply.succeeded()) return;
  auto store = KLMessageData::shared();
  store->addNotificationWithDictionary(reply.object());
  // The record posted is the one read back from the store, not the raw reply, so observers see
  // what was stored.
  auto counters = store->notificationData();
  pf::NotificationCenter::shared().post(kShowNotification, this,
                                       pf::Value::dict({{kNotificationObject, pf::Value(counters)}}));
}
