// ResponseEnvelope: an app-server reply as every screen reads it. The reply is a JSON object with
// "status" (0 success, anything else a refusal), "desc" (the refusal's message) and "data" (the
// payload), plus keys of each endpoint (read them on object()).
//
//   auto reply = ResponseEnvelope::of(info);         // in requestSucces
//   if (reply.showFailure()) return;                 // the alert or message is up; nothing more to do
//   ... reply.data() / reply.object()["return_num"] ...
//
//   HTTPConnection::networkDescription_errorCode(pf::Value(), requestErrorCode(info));  // in requestWrong
//
// Reading is pure and may run on any thread; showFailure() and the sign-in hook belong to the
// main thread.
#pragma once

#include <functional>
#include <string_view>

#include "net/RequestInfo.h"
#include "platform/core/value.h"

class ResponseEnvelope {
 public:
  // How "status" is read.
  enum class StatusRule {
    // The integer value of its text form: a number and a numeric text alike, a missing or
    // non-numeric status reads 0. What the screens do.
    TextValue,
    // Only a whole number (0, 0.0) or a text of an integer; anything else (missing, "fail", 1.5)
    // makes the reply unreadable. For replies where a non-numeric status must not pass for 0
    // (the set-up call, kisses and uploads: docs/decisions-app-net.md, decisions-feeds.md).
    Strict,
    // An integer or a text of one; any other status (missing, "fail", 1.5) reads 0, so a reply
    // without one passes for a success. For the ranking pages, whose status is optional.
    IntegerOrZero,
  };
  // Which HTTP answers carry a reply.
  enum class HTTPRule {
    // Any: a refusal may come with a 4xx or 5xx and still say what went wrong.
    AnyStatus,
    // A 2xx, or no HTTP status at all (a stored reply served after a failure); any other answer is
    // unreadable. For screens where a refusal page is never taken for content (the profile, the
    // message centre).
    Only2xx,
  };

  // The server's message when a reply is not an app-server reply.
  static constexpr int kUnreadableCode = 9;  // pf::net::kBadReply: "not a valid reply"
  static constexpr int kSignedInElsewhere = -5;
  static constexpr char kSignedInElsewhereMessage[] = "操作失败，该帐号已在别处登录，如需继续，请重新登录";

  // Reads reply bytes, a text, or an object already parsed (the wall task hands one over).
  static ResponseEnvelope read(const pf::Value& reply, StatusRule rule = StatusRule::TextValue);
  static ResponseEnvelope read(std::string_view text, StatusRule rule = StatusRule::TextValue);
  // The record's "data", as requestSucces has it.
  static ResponseEnvelope of(const RequestInfo& info, StatusRule rule = StatusRule::TextValue,
                             HTTPRule http = HTTPRule::AnyStatus);

  // A JSON object whose status could be read under the rule.
  bool readable() const { return readable_; }
  // Readable with status 0.
  bool succeeded() const { return readable_ && status_ == 0; }
  int status() const { return status_; }
  const pf::Value& desc() const { return desc_; }
  const pf::Value& data() const { return data_; }
  // The whole reply object (null when the reply is not a JSON object).
  const pf::Value& object() const { return object_; }

  // The screens' reaction to a reply that did not succeed; nothing for a success. Answers
  // whether the reply failed:
  //  - unreadable: the dispatcher's message for a bad reply (code 9);
  //  - status -5: the alert "signed in elsewhere" with 取消 / 确定, 确定 starting the sign-in;
  //  - another status: the server's desc, or the message for the status when desc is empty.
  bool showFailure() const;
  // The "signed in elsewhere" alert alone.
  static void showSignedInElsewhere();

  // What 确定 on that alert starts: the app sets LoginManage::loginAction on its main screen.
  static void setSignInAction(std::function<void()> action);
  static void startSignIn();

 private:
  bool readable_ = false;
  int status_ = 0;
  pf::Value desc_;
  pf::Value data_;
  pf::Value object_;
};

// The code of a failed request's transport error (REQUESTERROR: a dictionary with "code", or a
// bare number), 0 when there is none.
int requestErrorCode(const RequestInfo& info);
