/*
 * Runs a raw-body POST as a plain queue operation. The constructor adds "cuid" and "appname" to
 * the record's URL. main() registers a loader under the mutex and blocks its thread until the
 * loader ends. finished() hands the reply or the error to TaskSupport::deliver with a cancel
 * check. cancelRequest() sets the flag, takes the callback and cancels any live loader. The
 * destructor passes the callbacks and record to TaskSupport::releaseOnMain.
 */
#include "net/POSTTask.h"

#include "platform/core/value.h"
#include "platform/net/url_loader.h"
#include "stats/LoggerManager.h"

std::shared_ptr<POSTTask> POSTTask::initCallback_withInfo(std::shared_ptr<RequestCallback> callback, RequestInfo info) {
  return std::shared_ptr<POSTTask>(new POSTTask(std::move(callback), std::move(info)));
}

POSTTask::POSTTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : callback_(callback), original_(std::move(callback)), resultInfo_(std::move(info)) {
  requestCode_ = resultInfo_.get(kRequestInfoCode).asText();
  // The app name here is the fixed text, whatever the statistics front says.
  requestUrl_ = resultInfo_.get(kRequestInfoUrl).asText() + "&cuid=" + LoggerManager::sharedLoggerManager()->cuid() +
                "&appname=" + LoggerManager::kAppName;
  body_ = resultInfo_.get("body").bytes();
}

POSTTask::~POSTTask() {
  TaskSupport::releaseOnMain(std::move(callback_), std::move(resultInfo_));
  TaskSupport::releaseOnMain(std::move(original_), RequestInfo());
}

void POSTTask::main() {
  auto request = pf::net::Request::create(TaskSupport::escapeURL(requestUrl_));
  request->setMethod("POST");
  request->setTimeout(240);
  request->setBody(body_);
  request->setMaxBodyBytes(TaskSupport::kMaxJsonReplyBytes);
  // The completion holds only a weak reference. If the task is already gone, nothing is delivered.
  std::weak_ptr<POSTTask> weak = weak_from_this();
  auto loader = pf::net::UrlLoader::create(request, [weak](pf::net::Request& r) {
    if (auto self = weak.lock()) self->finished(r);
  });
  {
    std::lock_guard lock(mutex_);
    // The flag is checked and the loader stored under one lock. A cancel therefore either finds
    // this loader to cancel or came first, in which case the loader is never started.
    if (cancelled_) return;
    connection_ = loader;
  }
  loader->start();
  // Blocks this queue thread until the loader ends.
  loader->runUntilDone(1e7);
  std::lock_guard lock(mutex_);
  // Cleared so a later cancel finds no connection to stop.
  connection_.reset();
}

void POSTTask::finished(pf::net::Request& request) {
  std::shared_ptr<RequestCallback> callback;
  {
    std::lock_guard lock(mutex_);
    // A cancel that came before the reply means no answer at all.
    if (cancelled_) return;
    callback = callback_;
  }
  // Kept alive by the answer until it has run, so a cancel can still reach it.
  TaskSupport::Dropped dropped = [self = shared_from_this()] { return self->isCancelled(); };
  // Any reply that is not a transport failure is a success, whatever its HTTP status; replyFill
  // carries the status and body.
  if (!request.failed()) {
    TaskSupport::deliver(std::move(callback), resultInfo_, true,
                         TaskSupport::replyFill(request.status(), request.responseData()), std::move(dropped));
  } else {
    TaskSupport::deliver(std::move(callback), resultInfo_, false,
                         [error = TaskSupport::errorValue(request.error())](RequestInfo& info) {
                           info.set(kRequestInfoError, error);
                         },
                         std::move(dropped));
  }
}

bool POSTTask::atOperations(const std::shared_ptr<RequestCallback>& object) const { return original_ == object; }
bool POSTTask::isRequestCode(const RequestCode& code) const { return requestCode_ == code; }

void POSTTask::cancelRequest() {
  std::shared_ptr<pf::net::UrlLoader> connection;
  std::shared_ptr<RequestCallback> dropped;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // The callback is moved out under the lock, but it is released only when this function
    // returns, outside the lock.
    dropped = std::move(callback_);
    connection = connection_;
  }
  // Cancelled outside the lock.
  if (connection) connection->cancel();
}

bool POSTTask::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}
