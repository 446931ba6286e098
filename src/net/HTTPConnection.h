// HTTPConnection: the one request dispatcher. A caller hands it a callback object and a
// RequestInfo; the task kind of the entry point sends it on its own queue and answers exactly
// once, requestSucces or requestWrong, on the main thread, unless the caller cancels first.
//
// sharedInstance() and releaseSingleton() may be called from any thread (a lock on the class);
// the instance creates and starts its nine queues (at most four running tasks each). The sending
// and cancelling operations and the heads-up messages belong to the main thread. The dispatcher
// keeps no record of its own of what is pending: the queues' operations are the only record.
// A task keeps its callback and record until it ends and lets them go on the main thread.
// A cancel reaches a task until its answer has run: a task that has finished leaves its queue
// before the answer runs on the main thread, so the dispatcher remembers (weakly) what it sent.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/RequestCallback.h"
#include "net/RequestInfo.h"

namespace pf {
class OperationQueue;
namespace net {
class Request;
class RequestQueue;
}
}  // namespace pf

class POSTTask;

class HTTPConnection {
 public:
  static std::shared_ptr<HTTPConnection> sharedInstance();
  // Cancels (silently) what runs on every queue but the payment queue, and forgets the instance;
  // the next sharedInstance() makes a new one.
  static void releaseSingleton();

  // The NetworkType message for the code as an error heads-up on the key window; -28 also counts
  // its usage event, message or not.
  static void displayNetworkStatus(int code);
  // The same lookup and display without the usage event; whether a message was shown.
  static bool displayExistNetworkStatus(int code);
  // The server's text as a plain heads-up; the message for the code when the text is missing,
  // empty or a JSON null.
  static void networkDescription_errorCode(const pf::Value& text, int code);
  // The NetworkType message for a code, "" when it has none.
  static std::string networkMessage(int code);
  // For tests: where the usage event goes instead of the statistics front.
  static void setUsageEventLogger(std::function<void(const std::string& eventId, const std::string& label)> logger);

  ~HTTPConnection();

  // ---- Sending (main thread).
  void requestData_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info);
  void requestWallData_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info);
  void requestLiveRoomData_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info);
  // Cancels (with notice) the callback's earlier download first.
  void downloadAudio_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info);
  void postData_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info);
  void requestPhoto_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info);
  void uploadItem_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info);
  void alipay_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info);
  void uploadLog_withInfo(const std::shared_ptr<RequestCallback>& callback, RequestInfo info);

  // ---- Cancelling (main thread). Silent unless said otherwise. Silent means the callback hears
  // nothing more from the task, also when its answer was already handed to the main thread.
  void cancleDataRequest(const std::shared_ptr<RequestCallback>& callback);
  void cancleDataRequest_withCode(const std::shared_ptr<RequestCallback>& callback, const RequestCode& code);
  void cancleData(const std::shared_ptr<RequestCallback>& callback);
  void cancleLiveRoomData_withCode(const std::shared_ptr<RequestCallback>& callback, const RequestCode& code);
  void cancelDownload(const std::shared_ptr<RequestCallback>& callback);  // with notice
  void cancleImageRequest(const std::shared_ptr<RequestCallback>& callback);
  void cancelAllUpload();
  // Everything but payments and monitor-log uploads.
  void cancelAllRequests();

  // ---- The queues.
  const std::shared_ptr<pf::net::RequestQueue>& COMMONQueue() const { return common_; }
  const std::shared_ptr<pf::net::RequestQueue>& DataQueue() const { return data_; }
  const std::shared_ptr<pf::net::RequestQueue>& DownloadQueue() const { return download_; }
  pf::OperationQueue& POSTQueue() const { return *post_; }
  const std::shared_ptr<pf::net::RequestQueue>& PHOTOQueue() const { return photo_; }
  const std::shared_ptr<pf::net::RequestQueue>& UploadQueue() const { return upload_; }
  const std::shared_ptr<pf::net::RequestQueue>& AlipayQueue() const { return alipay_; }
  const std::shared_ptr<pf::net::RequestQueue>& LiveRoomQueue() const { return liveRoom_; }
  const std::shared_ptr<pf::net::RequestQueue>& UploadLogQueue() const { return uploadLog_; }
  // The POST queue's tasks that have not ended.
  std::vector<std::shared_ptr<POSTTask>> postOperations() const;

 protected:
  HTTPConnection();

 private:
  static void showHud(const std::string& text, bool error);
  void cancelOn(const std::shared_ptr<pf::net::RequestQueue>& queue, const std::shared_ptr<RequestCallback>& callback);
  void cancelOn(const std::shared_ptr<pf::net::RequestQueue>& queue, const std::shared_ptr<RequestCallback>& callback,
                const RequestCode& code);
  void cancelEverything(const std::shared_ptr<pf::net::RequestQueue>& queue);
  void send(const std::shared_ptr<pf::net::RequestQueue>& queue, std::shared_ptr<pf::net::Request> task);
  // The queue's operations and the tasks sent to it whose answer has not run yet.
  std::vector<std::shared_ptr<pf::net::Request>> tasksOf(const std::shared_ptr<pf::net::RequestQueue>& queue) const;

  std::shared_ptr<pf::net::RequestQueue> common_, data_, download_, photo_, upload_, alipay_, liveRoom_, uploadLog_;
  std::unique_ptr<pf::OperationQueue> post_;
  mutable std::mutex postMutex_;
  std::vector<std::weak_ptr<POSTTask>> postTasks_;
  mutable std::mutex sentMutex_;
  std::vector<std::pair<const pf::net::RequestQueue*, std::weak_ptr<pf::net::Request>>> sent_;
};
