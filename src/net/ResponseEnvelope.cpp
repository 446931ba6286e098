/*
 * Reads a server reply into its status, "desc", "data" and whole object. The reply may be bytes,
 * text or a dictionary, and a StatusRule sets which types of "status" are accepted. of() reads a
 * record's "data" and can refuse a non-2xx HTTP status. showFailure() shows the error for an
 * unreadable reply or a nonzero status. For kSignedInElsewhere it shows an alert whose button 1
 * runs the action stored by setSignInAction().
 */
#include "net/ResponseEnvelope.h"

#include <cmath>
#include <memory>
#include <utility>

#include "common/KLCommon.h"
#include "model/EntityText.h"
#include "net/HTTPConnection.h"
#include "platform/core/json.h"
#include "platform/core/value.h"
#include "platform/net/request.h"
#include "platform/ui/alert_view.h"

// The unreadable code must be the HTTP client's bad-reply code, so both show the same description.
static_assert(ResponseEnvelope::kUnreadableCode == pf::net::kBadReply);

namespace {

std::function<void()>& signInAction() {
  // One action for the whole app, empty until setSignInAction stores one.
  static std::function<void()> action;
  return action;
}

// The alert's delegate: one for the app, since 确定 does the same wherever the alert came from.
class SignedInElsewhereDelegate : public pf::AlertViewDelegate {
 public:
  void alertView_clickedButtonAtIndex(pf::AlertView&, int index) override {
    // Button index 1 starts sign-in; any other index does nothing.
    if (index == 1) ResponseEnvelope::startSignIn();
  }
};

}  // namespace

ResponseEnvelope ResponseEnvelope::read(std::string_view text, StatusRule rule) {
  auto parsed = pf::json::parse(text);
  // Text that is not JSON, or not a JSON object, gives the default envelope, which is not
  // readable.
  if (!parsed.ok() || !parsed.value().isDict()) return {};
  return read(parsed.value(), rule);
}

ResponseEnvelope ResponseEnvelope::read(const pf::Value& reply, StatusRule rule) {
  // Bytes and text are parsed as JSON, then read again as a dictionary.
  if (reply.isBytes())
    return read(std::string_view(reinterpret_cast<const char*>(reply.bytes().data()), reply.bytes().size()), rule);
  if (reply.isText()) return read(std::string_view(reply.text()), rule);
  if (!reply.isDict()) return {};
  ResponseEnvelope e;
  pf::Value status = reply.get("status");
  // TextValue takes the status through its text, whatever its type. Strict also accepts a finite
  // whole real, so 3.0 gives 3 but 3.5 is refused.
  if (rule == StatusRule::TextValue) {
    e.status_ = EntityText::intValue(status.asText());
  } else if (status.isInteger() || (rule == StatusRule::Strict && status.isReal() && std::isfinite(status.asReal()) &&
                                     std::trunc(status.asReal()) == status.asReal())) {
    e.status_ = EntityText::intValue(status.asText());
  } else if (status.isText() && KLCommon::isPureInt(status.text())) {
    e.status_ = EntityText::intValue(status.text());
  } else if (rule != StatusRule::IntegerOrZero) {
    // IntegerOrZero keeps the reply with status_ as initialized; every other rule refuses it.
    return {};
  }
  e.readable_ = true;
  e.desc_ = reply.get("desc");
  e.data_ = reply.get("data");
  e.object_ = reply;
  return e;
}

ResponseEnvelope ResponseEnvelope::of(const RequestInfo& info, StatusRule rule, HTTPRule http) {
  const pf::Value code = info.get(kRequestInfoHTTPStatus);
  // Example: an integer httpStatus of 404 gives an unreadable envelope. A record with no integer
  // status, such as after a transport failure, is still read.
  if (http == HTTPRule::Only2xx && code.isInteger() && (code.asInt() < 200 || code.asInt() > 299)) return {};
  return read(info.get(kRequestInfoData), rule);
}

bool ResponseEnvelope::showFailure() const {
  if (!readable_) {
    // An unreadable reply is shown with no description and kUnreadableCode.
    HTTPConnection::networkDescription_errorCode(pf::Value(), kUnreadableCode);
    return true;
  }
  // Status 0 is success: nothing is shown and false returned.
  if (status_ == 0) return false;
  if (status_ == kSignedInElsewhere) showSignedInElsewhere();
  else HTTPConnection::networkDescription_errorCode(desc_, status_);
  return true;
}

void ResponseEnvelope::showSignedInElsewhere() {
  static const auto delegate = std::make_shared<SignedInElsewhereDelegate>();
  pf::AlertView::create("", kSignedInElsewhereMessage, delegate, "取消", {"确定"})->show();
}

void ResponseEnvelope::setSignInAction(std::function<void()> action) { signInAction() = std::move(action); }

void ResponseEnvelope::startSignIn() {
  // Does nothing until an action has been set.
  if (signInAction()) signInAction()();
}

int requestErrorCode(const RequestInfo& info) {
  pf::Value error = info.get(kRequestInfoError);
  // A dictionary error gives its "code"; any other value is read as the code itself.
  return static_cast<int>(error.isDict() ? error.get(kRequestErrorCode).asInt() : error.asInt());
}
