/*
 * Builds the feedback POST request. The constructor captures the app version, the statistics uuid,
 * the OS version, the device model and the current time. fields() lists the eight values in body
 * order, and generatePostBody() writes each one as a multipart part.
 * generateRequestWithContent_Contact stores the user's text, then wraps the body in a POST whose
 * Content-Type names the same uuid as its boundary. The uuid is therefore sent twice: once as a
 * field and once as the part separator.
 */
#include "app/FeedbackEntity.h"

#include <cstdio>

#include "net/Command.h"
#include "net/UTCSync.h"
#include "platform/core/value.h"
#include "platform/device/device_info.h"
#include "platform/net/request.h"
#include "stats/LoggerManager.h"

FeedbackEntity::FeedbackEntity() {
  const auto facts = pf::device::deviceFacts();
  appversion = facts.bundle.shortVersion;
  uuid = LoggerManager::sharedLoggerManager()->uuid();
  char buffer[64];
  // The version string is parsed as a float and printed with %f. For example "17.2" becomes
  // "17.200001", because of float rounding, and a string that does not parse becomes "0.000000".
  std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(std::strtof(facts.systemVersion.c_str(), nullptr)));
  os = buffer;
  dev = getDevType();
  // The time is taken at construction, not when the request is sent.
  time = UTCSync::getCurrentTime();
}

std::string FeedbackEntity::getDevType() { return pf::device::deviceFacts().machine; }

std::vector<std::pair<std::string, std::string>> FeedbackEntity::fields() const {
  return {{"appname", appName}, {"appversion", appversion}, {"uuid", uuid},       {"os", os},
          {"dev", dev},         {"time", time},             {"content", content}, {"contact", contact}};
}

void FeedbackEntity::utfAppendBody_data(pf::Bytes& body, const std::string& text) {
  body.insert(body.end(), text.begin(), text.end());
}

// Layout with boundary U: "--U\r\nContent-Disposition: form-data;
// name=\"appname\"\r\n\r\nfotrela", then "\r\n--U\r\n" before each later part, and "\r\n--U--\r\n"
// at the end. Each value is followed by a CRLF before the next boundary line.
pf::Bytes FeedbackEntity::generatePostBody() const {
  pf::Bytes body;
  const std::string line = "--" + uuid + "\r\n";
  utfAppendBody_data(body, line);
  bool first = true;
  for (const auto& [name, value] : fields()) {
    if (!first) utfAppendBody_data(body, "\r\n" + line);
    first = false;
    utfAppendBody_data(body, "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n");
    utfAppendBody_data(body, value);
  }
  // The closing boundary: without it a strict reader drops the last part.
  utfAppendBody_data(body, "\r\n--" + uuid + "--\r\n");
  return body;
}

std::shared_ptr<pf::net::Request> FeedbackEntity::generateRequestWithContent_Contact(std::string opinion,
                                                                                    std::string contactText) {
  content = std::move(opinion);
  contact = std::move(contactText);
  // The URL is AppServerBase followed directly by "feedback.php", so the base must end where the
  // path can be appended.
  auto request = pf::net::Request::create(std::string(Command::AppServerBase) + kPath);
  request->setMethod("POST");
  request->setTimeout(kTimeout);
  // This boundary must match the uuid written into the body by generatePostBody.
  request->setHeader("Content-Type", "multipart/form-data; boundary=" + uuid);
  request->setBody(generatePostBody());
  return request;
}
