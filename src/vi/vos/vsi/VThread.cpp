/*
 * Keeps each CVThread's POSIX thread id and attributes in a heap record held as its handle:
 * CreateThread starts the thread, TerminateThread cancels, joins and frees it, and the destructor
 * detaches one still running.
 */
#include "vi/vos/vsi/VThread.h"

#include <pthread.h>

#include "vi/vos/vbase/VMem.h"

namespace _tolvan_vi {

namespace {
struct ThreadRecord {
  pthread_t id{};
  pthread_attr_t attr{};
};
}  // namespace

CVThread::~CVThread() {
  if (auto* r = static_cast<ThreadRecord*>(m_hHandle)) {
    pthread_detach(r->id);
    pthread_attr_destroy(&r->attr);
    VDelete(r);
  }
}

int CVThread::CreateThread(VThreadProc proc, void* arg) {
  // Returns 0 while a handle exists, so one object never holds two threads.
  if (m_hHandle || !proc) return 0;
  auto* r = VNew<ThreadRecord>(1, __FILE__, __LINE__);
  if (!r) return 0;
  pthread_attr_init(&r->attr);
  if (pthread_create(&r->id, &r->attr, proc, arg) != 0) {
    pthread_attr_destroy(&r->attr);
    VDelete(r);
    return 0;
  }
  m_hHandle = r;
  return 1;
}

int CVThread::TerminateThread() {
  auto* r = static_cast<ThreadRecord*>(m_hHandle);
  if (!r) return 0;
  pthread_cancel(r->id);
  // Cancellation acts only at a cancellation point, so this join can wait until the thread reaches
  // one.
  pthread_join(r->id, nullptr);
  pthread_attr_destroy(&r->attr);
  VDelete(r);
  m_hHandle = nullptr;
  return 1;
}

}  // namespace _tolvan_vi
