// The crash-reporting client of an outside service, as the app meets it: started once after
// launch with the app's key. Here it only records the start (the demo prints it); reports of
// crashes themselves are the crash hooks' business.
// Main thread only.
#pragma once

#include <string>

namespace pf::device {

class CrashReporter {
 public:
  static CrashReporter& shared();

  // A second start is ignored, as the service's client does. A key that is not 40 lower-case
  // hexadecimal characters is refused with a log line and nothing started.
  bool startWithKey(const std::string& key);
  bool started() const { return started_; }
  const std::string& key() const { return key_; }
  int startCount() const { return starts_; }

  void reset();  // tests

 private:
  bool started_ = false;
  std::string key_;
  int starts_ = 0;
};

}  // namespace pf::device
