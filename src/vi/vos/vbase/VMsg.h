// VMsg: the process-wide message bus. A message (id, two integers) posted on any thread is carried
// to the main thread and offered there to the observers of its id (16 subscribes to all).
#pragma once

#include <functional>

namespace _tolvan_vi {

class CVMsgObserver {
 public:
  virtual ~CVMsgObserver() = default;
  // Non-zero consumes the message: no further observer is offered it.
  virtual int Update(unsigned id, unsigned arg1, int arg2) = 0;
};

struct _MsgParam_t {
  unsigned id;
  unsigned arg1;
  int arg2;
};

constexpr unsigned kVMsgAll = 16;

int VMsgInit();
int VMsgUnInit();
bool VMsgDispatch(unsigned id, unsigned arg1, int arg2);
int VMsgAddObserver(CVMsgObserver* observer, unsigned id);     // 0 when the bus is absent
int VMsgRemoveObserver(CVMsgObserver* observer, unsigned id);  // every entry of that pair

// The carrier: posting hands the message to the main thread without waiting.
class EnvPostMsg {
 public:
  bool PostMessage_arg1_arg2(unsigned id, unsigned arg1, int arg2);
  static int onUserCommand(const _MsgParam_t& param);  // on the main thread
};

// Posts through the bus's carrier; false when the bus is absent.
bool VMsgPost(unsigned id, unsigned arg1, int arg2);

// How a task reaches the main thread: the platform's main run loop unless replaced (tests pump a
// queue of their own). Null restores the run loop.
using VMainPoster = std::function<void(std::function<void()>)>;
void VMsgSetMainPoster(VMainPoster poster);

}  // namespace _tolvan_vi
