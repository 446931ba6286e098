#include "net/NewDataTask.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "feeds/PictureWallEntity.h"
#include "platform/core/json.h"
#include "platform/core/operation_queue.h"
#include "platform/core/value.h"

std::shared_ptr<NewDataTask> NewDataTask::initCallback_withInfo(std::shared_ptr<RequestCallback> callback,
                                                                RequestInfo info) {
  return std::shared_ptr<NewDataTask>(new NewDataTask(std::move(callback), std::move(info)));
}

NewDataTask::NewDataTask(std::shared_ptr<RequestCallback> callback, RequestInfo info)
    : HTTPTask(std::move(callback), std::move(info)) {
  requestCode_ = resultInfo_.get(kRequestInfoCode).asText();
  requestUrl_ = TaskSupport::escapeURL(resultInfo_.get(kRequestInfoUrl).asText() + TaskSupport::commonParameters());
  setUrl(requestUrl_);
  setMethod("POST");
  setTimeout(15);
  setUseCookies(false);
  setKeepAlive(false);
  setField("token", TaskSupport::token());
  setMaxBodyBytes(TaskSupport::kMaxJsonReplyBytes);
}

namespace {

// Pictures past which a page is worth sharing out; below it the hand-off costs more than it saves.
constexpr std::size_t kItemsToShare = 8;
constexpr unsigned kMaxHelpers = 3;

// The items of one page, claimed one at a time by the parsing thread and by helpers on the
// global queue: an item's comment lines are drawn as it is read, most of a page's time. A helper
// that starts late finds nothing left; the parsing thread never waits for one to start, only for
// items already claimed to finish.
struct SharedPage {
  std::vector<const pf::Value*> items;
  std::vector<std::shared_ptr<PictureWallEntity>> entities;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t done = 0;  // under mutex: items claimed and finished (or skipped)

  void read(std::size_t i) {
    if (!stopped.load()) {
      auto entity = PictureWallEntity::create();
      entity->materialization(*items[i]);
      entities[i] = std::move(entity);
    }
    std::lock_guard lock(mutex);
    if (++done == items.size()) finished.notify_all();
  }

  // A helper: reads items until none is left.
  void work() {
    for (std::size_t i; (i = next.fetch_add(1)) < items.size();) read(i);
  }
};

}  // namespace

std::optional<pf::Value> NewDataTask::parserData(const pf::Bytes& reply, const std::function<bool()>& stop) {
  auto parsed = pf::json::parse(std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()));
  if (!parsed.ok() || !parsed.value().isDict()) return std::nullopt;
  const pf::Value& envelope = parsed.value();
  pf::Value list = pf::Value::array();
  pf::Value items = envelope.get("data");
  const auto& all = items.items();
  auto page = std::make_shared<SharedPage>();
  page->items.reserve(all.size());
  for (const auto& item : all) page->items.push_back(&item);
  page->entities.resize(all.size());
  if (all.size() >= kItemsToShare) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned helpers = std::min<unsigned>({kMaxHelpers, cores - 1, static_cast<unsigned>(all.size() / 4)});
    // A helper reads only items it claimed, and this thread returns only once every claimed item
    // is finished: the reply outlives every read of it.
    for (unsigned h = 0; h < helpers; ++h) pf::OperationQueue::global().add([page] { page->work(); });
  }
  // This thread reads items too, asking `stop` between them; helpers see the flag it leaves.
  for (std::size_t i; (i = page->next.fetch_add(1)) < all.size();) {
    if (!page->stopped.load() && stop && stop()) page->stopped.store(true);
    page->read(i);
  }
  {
    std::unique_lock lock(page->mutex);
    page->finished.wait(lock, [&] { return page->done >= all.size(); });
  }
  if (page->stopped.load()) return std::nullopt;
  list.reserve(all.size());
  for (auto& entity : page->entities) list.push(pf::Value(std::move(entity)));
  auto location = PictureWallEntity::create();
  location->materializationWithData(envelope);
  pf::Value result = pf::Value::dict({{"list", list}, {"location", pf::Value(location)}});
  // The server's verdict travels along, so the wall can tell a refusal from an empty page.
  if (envelope.has("status")) result.set("status", envelope.get("status"));
  if (envelope.has("desc")) result.set("desc", envelope.get("desc"));
  return result;
}

bool NewDataTask::atOperations(const std::shared_ptr<RequestCallback>& object) const { return callback_ == object; }
bool NewDataTask::isRequestCode(const RequestCode& code) const { return requestCode_ == code; }
void NewDataTask::cancelRequest() { dropAnswer(); }

void NewDataTask::requestFinished() {
  // Parsed on a background queue: a long page on the network thread would hold every other
  // transfer of the app until it is done.
  auto self = std::static_pointer_cast<NewDataTask>(shared_from_this());
  pf::OperationQueue::global().add([self](pf::Operation& op) { self->parseAndDeliver(op); });
}

void NewDataTask::parseAndDeliver(pf::Operation& op) {
  // A JSON reply of any HTTP status is the server's answer (a refusal comes as its status).
  int httpStatus = status();
  // A cancelled request, or an app on its way out, stops between two items and says nothing.
  auto stop = [this, &op] { return op.isCancelled() || answerDropped(); };
  auto result = parserData(responseData(), stop);
  if (stop()) return;
  if (!result) {
    return deliverWrong([httpStatus](RequestInfo& info) {
      info.set(kRequestInfoError, TaskSupport::notJsonError());
      info.set(kRequestInfoHTTPStatus, httpStatus);
    });
  }
  deliverSuccess([data = std::move(*result), httpStatus](RequestInfo& info) {
    info.set(kRequestInfoData, data);
    info.set(kRequestInfoHTTPStatus, httpStatus);
  });
}

void NewDataTask::requestFailed() { deliverError(TaskSupport::errorValue(error())); }
