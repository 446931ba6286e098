/*
 * Wraps a recursive pthread mutex that is set up by Create, whose name argument is ignored; Create
 * does nothing on a second call. Lock polls with trylock instead of blocking. Before Create
 * succeeds, Lock returns 0 and Unlock does nothing.
 */
#include "vi/vos/vsi/VMutex.h"

#include <unistd.h>

#include <cstdio>

namespace _tolvan_vi {

CVMutex::~CVMutex() {
  if (m_created) pthread_mutex_destroy(&m_mutex);
}

int CVMutex::Create(const char16_t*) {
  if (m_created) return 1;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) return 0;
  m_created = 1;
  return 1;
}

int CVMutex::Lock(int timeoutMs) {
  if (!m_created) return 0;
  if (timeoutMs == -1) {
    // With -1 it polls every 10 ms without limit, printing a line after each failed try.
    while (pthread_mutex_trylock(&m_mutex) != 0) {
      usleep(10000);
      std::printf("################ pthread_mutex_trylock ########\n");
    }
    return 1;
  }
  for (;;) {
    if (pthread_mutex_trylock(&m_mutex) == 0) return 1;
    // A time-out of 25 gives tries with 25, 15 and 5 left, then -5 stops it: three tries over
    // about 20 ms. A time-out of 0 gives exactly one try.
    timeoutMs -= 10;
    if (timeoutMs < 0) return 0;
    usleep(10000);
  }
}

int CVMutex::Unlock() {
  if (m_created) pthread_mutex_unlock(&m_mutex);
  return 1;
}

}  // namespace _tolvan_vi
