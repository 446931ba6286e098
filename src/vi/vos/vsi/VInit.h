// Framework start-up and shut-down (counted), and the process-wide error record.
#pragma once

#include "vi/vos/vbase/VString.h"

namespace _tolvan_vi {

class CVErrorInfo {
 public:
  CVErrorInfo() = default;
  CVErrorInfo(const CVString& description, const CVString& module, const CVString& sourceFile, unsigned line)
      : m_strDescription(description), m_strModule(module), m_strSourceFile(sourceFile), m_nLine(line) {}
  virtual ~CVErrorInfo() = default;

  CVString m_strDescription;
  CVString m_strModule;
  CVString m_strSourceFile;
  unsigned m_nLine = 0;
};

int VInit();    // 1 when started; 0 when the message bus could not be created at the first start
void VUnInit();
bool VIsStarted();

void VReportError(const CVString& description, const char* module, const char* sourceFile, unsigned line);
// Copies the last reported error; 0 when the framework is not started.
int VGetLastError(CVErrorInfo& out);

}  // namespace _tolvan_vi
