// CVThread: one POSIX thread at a time.
#pragma once

namespace _tolvan_vi {

typedef void* (*VThreadProc)(void* arg);

class CVThread {
 public:
  CVThread() = default;
  CVThread(const CVThread&) = delete;
  CVThread& operator=(const CVThread&) = delete;
  virtual ~CVThread();  // releases the handle; a running thread goes on, detached

  int CreateThread(VThreadProc proc, void* arg);
  void* GetHandle() const { return m_hHandle; }
  // Cancels the thread, waits for its end and releases the handle.
  int TerminateThread();

 private:
  void* m_hHandle = nullptr;
};

}  // namespace _tolvan_vi
