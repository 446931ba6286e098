// CVMutex: a recursive POSIX mutex whose timed lock polls in 10 ms steps (the sleeps are
// cancellation points, so CVThread::TerminateThread can end a thread that waits).
#pragma once

#include <pthread.h>

namespace _tolvan_vi {

class CVMutex {
 public:
  CVMutex() = default;
  CVMutex(const CVMutex&) = delete;
  CVMutex& operator=(const CVMutex&) = delete;
  virtual ~CVMutex();

  int Create(const char16_t* name = nullptr);
  bool IsCreated() const { return m_created != 0; }
  // Time-out in ms, -1 without limit: 1 when locked, 0 when the time ran out.
  int Lock(int timeoutMs = -1);
  int Unlock();

 private:
  pthread_mutex_t m_mutex{};
  int m_created = 0;
};

}  // namespace _tolvan_vi
