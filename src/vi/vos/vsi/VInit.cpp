/*
 * Keeps a process-wide start count behind one named recursive mutex. The first VInit builds the
 * error record, reloads the code-page tables and starts the message bus; only the VUnInit that
 * brings the count back to zero tears these down again. A second mutex guards the single error
 * record: VReportError overwrites it and prints one info-level line, and VGetLastError copies it.
 * Both do nothing while no record exists, that is, before the first start and after the last stop.
 */
#include "vi/vos/vsi/VInit.h"

#include <mutex>
#include <new>

#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VMem.h"
#include "vi/vos/vbase/VMsg.h"
#include "vi/vos/vsi/VLog.h"
#include "vi/vos/vsi/VMutex.h"

namespace _tolvan_vi {

namespace {

// Number of VInit calls not yet matched by VUnInit; it never goes below zero.
int g_startCount = 0;
CVErrorInfo* g_errorRecord = nullptr;

// "vos_lock": created exactly once even when two first starts race.
CVMutex& StartLock() {
  // The function-local static runs this construction once even when threads race. The mutex is
  // never deleted, so it stays usable during exit.
  static CVMutex* lock = [] {
    auto* m = new CVMutex;
    m->Create(u"vos_lock");
    return m;
  }();
  return *lock;
}

// "MutexError"
CVMutex& ErrorLock() {
  static CVMutex* lock = [] {
    auto* m = new CVMutex;
    m->Create(u"MutexError");
    return m;
  }();
  return *lock;
}

}  // namespace

int VInit() {
  CVMutex& lock = StartLock();
  lock.Lock(-1);
  // The whole first start runs under the lock, so a concurrent start never sees half-built state.
  int ok = 1;
  if (++g_startCount == 1) {
    ErrorLock().Lock(-1);
    // Allocated with nothrow: if allocation fails the record stays null and errors are simply not
    // recorded.
    if (!g_errorRecord) g_errorRecord = new (std::nothrow) CVErrorInfo;
    ErrorLock().Unlock();
    // Old tables are freed before loading, so a restart after a full shut-down begins from the
    // same state.
    FreeCodePageTables();
    LoadCodePageTable(kVCodePageMM, 1);
    LoadCodePageTable(kVCodePageWM, 2);
    // Only the message bus result decides the return value; the count is already raised, so the
    // caller still owes a VUnInit even when this fails.
    ok = VMsgInit();
  }
  lock.Unlock();
  return ok;
}

void VUnInit() {
  CVMutex& lock = StartLock();
  lock.Lock(-1);
  // The count check makes extra VUnInit calls do nothing instead of driving the count negative.
  if (g_startCount > 0 && --g_startCount == 0) {
    VMsgUnInit();
    FreeCodePageTables();
    ErrorLock().Lock(-1);
    delete g_errorRecord;
    g_errorRecord = nullptr;
    ErrorLock().Unlock();
  }
  lock.Unlock();
}

bool VIsStarted() {
  CVMutex& lock = StartLock();
  lock.Lock(-1);
  bool started = g_startCount > 0;
  lock.Unlock();
  return started;
}

void VReportError(const CVString& description, const char* module, const char* sourceFile, unsigned line) {
  // Reports without a module or a source file are dropped entirely.
  if (!module || !sourceFile) return;
  CVErrorInfo info(description, CVString(module), CVString(sourceFile), line);
  CVMutex& lock = ErrorLock();
  lock.Lock(-1);
  if (g_errorRecord) {
    *g_errorRecord = info;
    char* m = CVStringToNarrow(info.m_strModule);
    char* d = CVStringToNarrow(info.m_strDescription);
    char* s = CVStringToNarrow(info.m_strSourceFile);
    // The log line is printed only when all three conversions succeeded; the record is updated
    // either way.
    if (m && d && s)
      CVLog::Log(CVLog::LEVEL_INFO, "Module : %s,desc : %s, source file : %s, line number : %d\r\n", m, d, s,
                 static_cast<int>(line));
    VMemFree(m);
    VMemFree(d);
    VMemFree(s);
  }
  lock.Unlock();
}

int VGetLastError(CVErrorInfo& out) {
  CVMutex& lock = ErrorLock();
  lock.Lock(-1);
  int ok = 0;
  if (g_errorRecord) {
    out = *g_errorRecord;
    ok = 1;
  }
  lock.Unlock();
  return ok;
}

}  // namespace _tolvan_vi
