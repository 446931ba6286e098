/*
 * Runs the shared request dispatcher. Each sending entry point wraps the record in its task kind
 * and hands it to send, which adds the task to that kind's queue. send also remembers a
 * queue/weak-task pair, so cancels still reach a task that has left its queue but whose answer has
 * not run yet. POST tasks run on a separate OperationQueue and are tracked in their own weak list.
 * The heads-up helpers look a code up in the bundled NetworkType plist and flash the message on
 * the key window.
 */
#include "net/HTTPConnection.h"

#include <algorithm>

#include "net/AlipayTask.h"
#include "net/CommonTask.h"
#include "net/DownloadTask.h"
#include "net/LiveRoomTask.h"
#include "net/LogTask.h"
#include "net/NewDataTask.h"
#include "net/POSTTask.h"
#include "net/PhotoTask.h"
#include "net/UploadTask.h"
#include "platform/core/app_home.h"
#include "platform/core/operation_queue.h"
#include "platform/core/plist.h"
#include "platform/core/value.h"
#include "platform/net/request_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/hud.h"
#include "platform/ui/window.h"
#include "stats/LoggerManager.h"

namespace {

// Function-local statics are initialised on first use, and that initialisation is thread-safe, so
// no static-order problems arise.
std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<HTTPConnection>& shared() {
  // Empty until sharedInstance runs; releaseSingleton empties it again.
  static std::shared_ptr<HTTPConnection> instance;
  return instance;
}

std::function<void(const std::string&, const std::string&)>& usageLogger() {
  // While empty, usage events go to LoggerManager.
  static std::function<void(const std::string&, const std::string&)> logger;
  return logger;
}

std::shared_ptr<pf::net::RequestQueue> makeQueue() {
  auto queue = pf::net::RequestQueue::create();
  // At most four tasks run at once, and one failure leaves the others running.
  queue->setMaxConcurrent(4);
  queue->setCancelAllOnFailure(false);
  // Started at once so that added tasks run without any further call.
  queue->start();
  return queue;
}

// How long a heads-up message stays.
constexpr double kHudSeconds = 2.0;

}  // namespace

std::shared_ptr<HTTPConnection> HTTPConnection::sharedInstance() {
  std::lock_guard lock(classMutex());
  auto& s = shared();
  // The lock makes concurrent first calls create one instance; new is used because the constructor
  // is protected.
  if (!s) s.reset(new HTTPConnection());
  return s;
}

void HTTPConnection::releaseSingleton() {
  // The instance is taken out under the lock and cancelled outside it, so a concurrent
  // sharedInstance() gets a fresh instance and never waits on cancelling.
  std::shared_ptr<HTTPConnection> gone;
  {
    std::lock_guard lock(classMutex());
    gone.swap(shared());
  }
  if (!gone) return;
  for (const auto& queue : {gone->common_, gone->data_, gone->download_, gone->photo_, gone->upload_,
                            gone->liveRoom_, gone->uploadLog_})
    gone->cancelEverything(queue);
  // Each POST task is cancelled first, then the queue drops whatever it still holds.
  for (const auto& task : gone->postOperations()) task->cancelRequest();
  gone->post_->cancelAll();
}

HTTPConnection::HTTPConnection()
    : common_(makeQueue()),
      data_(makeQueue()),
      download_(makeQueue()),
      photo_(makeQueue()),
      upload_(makeQueue()),
      alipay_(makeQueue()),
      liveRoom_(makeQueue()),
      uploadLog_(makeQueue()),
      post_(std::make_unique<pf::OperationQueue>("POSTQueue", 4)) {}

HTTPConnection::~HTTPConnection() = default;

// ---- Heads-up messages.

void HTTPConnection::setUsageEventLogger(std::function<void(const std::string&, const std::string&)> logger) {
  usageLogger() = std::move(logger);
}

std::string HTTPConnection::networkMessage(int code) {
  std::string path = pf::AppHome::pathForResource("NetworkType", "plist");
  if (path.empty()) return {};
  auto table = pf::plist::readFile(path);
  // The plist is reread on every call. Keys are the code in decimal text, so code -28 looks up
  // "-28".
  if (!table.ok() || !table.value().isDict()) return {};
  pf::Value message = table.value().get(std::to_string(code));
  // A missing or non-text entry gives "".
  return message.isText() ? message.text() : std::string();
}

void HTTPConnection::showHud(const std::string& text, bool error) {
  auto window = pf::Application::shared().keyWindow();
  // With no key window, nothing is shown.
  if (!window) return;
  pf::Hud::flash(window, text, kHudSeconds, error ? pf::HudStyle::Error : pf::HudStyle::Text);
}

void HTTPConnection::displayNetworkStatus(int code) {
  // The usage event is counted before the lookup, so it is logged even when no message exists.
  if (code == -28) {
    static constexpr char kEvent[] = "Action_AccountBlackRoom_Remind";
    static constexpr char kLabel[] = "账号被关小黑屋提示";
    // An injected logger takes the place of LoggerManager.
    if (usageLogger()) usageLogger()(kEvent, kLabel);
    else LoggerManager::sharedLoggerManager()->qtnLogEvent_Label(kEvent, kLabel);
  }
  displayExistNetworkStatus(code);
}

bool HTTPConnection::displayExistNetworkStatus(int code) {
  std::string message = networkMessage(code);
  if (message.empty()) return false;
  showHud(message, true);
  return true;
}

void HTTPConnection::networkDescription_errorCode(const pf::Value& text, int code) {
  std::string description = text.isNull() ? std::string() : text.asText();
  // The text forms "<null>" and "(null)" count as missing, just like an empty or null value.
  if (description.empty() || description == "<null>" || description == "(null)") {
    displayExistNetworkStatus(code);
    return;
  }
  showHud(description, false);
}

// ---- Sending.

void HTTPConnection::requestData_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info) {
  send(common_, CommonTask::initCallback_withInfo(callback, std::move(info)));
}

void HTTPConnection::requestWallData_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info) {
  send(data_, NewDataTask::initCallback_withInfo(callback, std::move(info)));
}

void HTTPConnection::requestLiveRoomData_withInfo(const std::shared_ptr<RequestCallback>& callback,
                                                  RequestInfo info) {
  send(liveRoom_, LiveRoomTask::initCallback_withInfo(callback, std::move(info)));
}

void HTTPConnection::downloadAudio_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info) {
  // Cancelling first leaves at most one download per callback; the earlier one's callback gets a
  // requestWrong notice.
  cancelDownload(callback);
  send(download_, DownloadTask::initCallback_withInfo(callback, std::move(info)));
}

void HTTPConnection::postData_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info) {
  auto task = POSTTask::initCallback_withInfo(callback, std::move(info));
  {
    std::lock_guard lock(postMutex_);
    // Expired entries are pruned on each add, so the list holds only live tasks plus the new one.
    std::erase_if(postTasks_, [](const std::weak_ptr<POSTTask>& t) { return t.expired(); });
    postTasks_.push_back(task);
  }
  // The queued closure holds the task strongly until main() has run.
  post_->add([task] { task->main(); });
}

void HTTPConnection::requestPhoto_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info) {
  send(photo_, PhotoTask::initCallback_withInfo(callback, std::move(info)));
}

void HTTPConnection::uploadItem_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info) {
  send(upload_, UploadTask::initCallback_withInfo(callback, std::move(info)));
}

void HTTPConnection::alipay_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info) {
  send(alipay_, AlipayTask::initCallback_withInfo(callback, std::move(info)));
}

void HTTPConnection::uploadLog_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info) {
  send(uploadLog_, LogTask::initCallback_withInfo(callback, std::move(info)));
}

// ---- Cancelling.

std::vector<std::shared_ptr<POSTTask>> HTTPConnection::postOperations() const {
  std::lock_guard lock(postMutex_);
  std::vector<std::shared_ptr<POSTTask>> out;
  for (const auto& weak : postTasks_)
    if (auto task = weak.lock()) out.push_back(task);
  return out;
}

void HTTPConnection::send(const std::shared_ptr<pf::net::RequestQueue>& queue, std::shared_ptr<pf::net::Request> task) {
  {
    std::lock_guard lock(sentMutex_);
    // Pairs whose task has ended are pruned here, on every send.
    std::erase_if(sent_, [](const auto& entry) { return entry.second.expired(); });
    // The raw queue pointer serves only as an identity key for tasksOf.
    sent_.emplace_back(queue.get(), task);
  }
  // The pair is recorded before the add, so a task that finishes at once is already reachable by a
  // cancel.
  queue->add(std::move(task));
}

std::vector<std::shared_ptr<pf::net::Request>> HTTPConnection::tasksOf(
    const std::shared_ptr<pf::net::RequestQueue>& queue) const {
  // The queue first: a task leaves it only after its answer is on its way, when it is still
  // held by that answer.
  auto tasks = queue->operations();
  std::lock_guard lock(sentMutex_);
  for (const auto& [owner, weak] : sent_)
    if (owner == queue.get())
      if (auto task = weak.lock()) tasks.push_back(std::move(task));
  return tasks;
}

void HTTPConnection::cancelOn(const std::shared_ptr<pf::net::RequestQueue>& queue,
                              const std::shared_ptr<RequestCallback>& callback) {
  for (const auto& op : tasksOf(queue))
    if (auto task = std::dynamic_pointer_cast<CancelableTask>(op)) task->isCancelRequest(callback);
}

void HTTPConnection::cancelOn(const std::shared_ptr<pf::net::RequestQueue>& queue,
                              const std::shared_ptr<RequestCallback>& callback, const RequestCode& code) {
  for (const auto& op : tasksOf(queue))
    if (auto task = std::dynamic_pointer_cast<CancelableTask>(op)) task->isCancelRequest_withCode(callback, code);
}

void HTTPConnection::cancelEverything(const std::shared_ptr<pf::net::RequestQueue>& queue) {
  for (const auto& op : tasksOf(queue)) {
    // HTTP tasks drop their pending answer; other requests are cancelled silently.
    if (auto task = std::dynamic_pointer_cast<HTTPTask>(op)) task->dropAnswer();
    else op->cancelSilently();
  }
}

void HTTPConnection::cancleDataRequest(const std::shared_ptr<RequestCallback>& callback) { cancelOn(common_, callback); }

void HTTPConnection::cancleDataRequest_withCode(const std::shared_ptr<RequestCallback>& callback,
                                                const RequestCode& code) {
  cancelOn(common_, callback, code);
}

void HTTPConnection::cancleData(const std::shared_ptr<RequestCallback>& callback) { cancelOn(data_, callback); }

void HTTPConnection::cancleLiveRoomData_withCode(const std::shared_ptr<RequestCallback>& callback,
                                                 const RequestCode& code) {
  cancelOn(liveRoom_, callback, code);
}

void HTTPConnection::cancelDownload(const std::shared_ptr<RequestCallback>& callback) { cancelOn(download_, callback); }

void HTTPConnection::cancleImageRequest(const std::shared_ptr<RequestCallback>& callback) { cancelOn(photo_, callback); }

void HTTPConnection::cancelAllUpload() { cancelEverything(upload_); }

void HTTPConnection::cancelAllRequests() {
  // Downloads too go silently here.
  for (const auto& queue : {common_, data_, download_, photo_}) cancelEverything(queue);
  for (const auto& task : postOperations()) task->cancelRequest();
  cancelEverything(liveRoom_);
  cancelAllUpload();
}
