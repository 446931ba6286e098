// FeedbackEntity: the feedback request: the app's and the device's identification with the
// user's opinion and contact, as a multipart form POSTed to the app server's feedback endpoint.
//
// Body: the fields in a fixed order (appname, appversion, uuid, os, dev, time, content,
// contact), each a part named after it, the statistics uuid as the boundary, closed by the
// final "--" boundary. Any thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/value_fwd.h"

namespace pf::net {
class Request;
}

class FeedbackEntity {
 public:
  // Fills the identification now.
  FeedbackEntity();

  static constexpr double kTimeout = 5;
  // The endpoint, after AppServerBase.
  static constexpr char kPath[] = "feedback.php";

  std::string appName = "fotrela";
  std::string appversion;
  std::string uuid;
  std::string os;
  std::string dev;
  std::string time;
  std::string content;
  std::string contact;

  // Sets the opinion and the contact and returns the request.
  std::shared_ptr<pf::net::Request> generateRequestWithContent_Contact(std::string opinion, std::string contactText);
  // The fields by form name, in the body's order.
  std::vector<std::pair<std::string, std::string>> fields() const;
  pf::Bytes generatePostBody() const;
  static void utfAppendBody_data(pf::Bytes& body, const std::string& text);
  static std::string getDevType();
};
