// Reading app-server replies, and what a screen shows for one that did not succeed.
#include "net/ResponseEnvelope.h"

#include <gtest/gtest.h>

#include "app/AppTestFixture.h"
#include "platform/core/value.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/hud.h"

namespace {

// Wraps the text as raw bytes, so each case can be read once as bytes and once as a std::string
// value, and both must give the same envelope.
pf::Value bytesOf(const std::string& text) { return pf::Value(pf::Bytes(text.begin(), text.end())); }

TEST(ResponseEnvelope, StatusReadsAsTheIntegerValueOfItsTextOrStrictly) {
  using Rule = ResponseEnvelope::StatusRule;
  // Each row holds the expected result under the default TextValue rule and, separately, whether
  // Strict accepts the body; the strict status is compared only when Strict accepts it, so no
  // status is asserted for an unreadable strict envelope.
  struct Case {
    const char* body;
    bool readable;  // under the text-value rule
    int status;
    bool strictReadable;
  } cases[] = {
      {R"({"status":0,"desc":"","data":[1]})", true, 0, true},
      {R"({"status":"-5","desc":"elsewhere"})", true, -5, true},
      {R"({"status":" 7 "})", true, 7, true},
      {R"({"status":-28})", true, -28, true},
      {R"({"status":"fail"})", true, 0, false},   // no number: 0, yet no success when strict
      {R"({"status":""})", true, 0, false},
      {R"({"status":1.5})", true, 1, false},
      {R"({"status":0.0})", true, 0, true},
      {R"({"status":-5.0})", true, -5, true},
      {R"({"status":null})", true, 0, false},
      {R"({"data":{}})", true, 0, false},          // no status at all
      {R"([{"status":0}])", false, 0, false},      // not an object
      {"<html>502 Bad Gateway</html>", false, 0, false},
      {R"({"status":0,"data":)", false, 0, false},  // cut short
      {"", false, 0, false},
  };
  for (const auto& c : cases) {
    // Every body goes through both input forms, raw bytes and a text value.
    for (const pf::Value& reply : {bytesOf(c.body), pf::Value(std::string(c.body))}) {
      auto e = ResponseEnvelope::read(reply);
      EXPECT_EQ(e.readable(), c.readable) << c.body;
      EXPECT_EQ(e.status(), c.status) << c.body;
      // succeeded() is worked out from the row rather than listed in it: readable and status 0. So
      // {"status":"fail"} succeeds under TextValue (readable, status 0), yet Strict finds it
      // unreadable.
      EXPECT_EQ(e.succeeded(), c.readable && c.status == 0) << c.body;
      auto strict = ResponseEnvelope::read(reply, Rule::Strict);
      EXPECT_EQ(strict.readable(), c.strictReadable) << c.body;
      if (c.strictReadable) {
        EXPECT_EQ(strict.status(), c.status) << c.body;
      }
    }
  }

  // of() takes the reply from the record's kRequestInfoData entry. desc and data are lifted out,
  // and keys that belong to one endpoint, such as return_num, are still reached through object().
  auto e = ResponseEnvelope::of(pf::Value::dict(
      {{kRequestInfoData, bytesOf(R"({"status":"0","desc":"ok","data":{"n":3},"return_num":"20"})")}}));
  ASSERT_TRUE(e.succeeded());
  EXPECT_EQ(e.desc().asText(), "ok");
  EXPECT_EQ(e.data().get("n").asInt(), 3);
  EXPECT_EQ(e.object().get("return_num").asText(), "20");
  // An object already parsed (the wall task hands one over) reads the same.
  EXPECT_EQ(ResponseEnvelope::read(pf::Value::dict({{"status", "-20"}})).status(), -20);
  // A record with no data entry gives an unreadable envelope rather than an error.
  EXPECT_FALSE(ResponseEnvelope::of(pf::Value::dict()).readable());
}

// The rankings' reading: a status only when it is an integer (a page without one is a page), and
// a refusal page of another HTTP status is no reply at all.
TEST(ResponseEnvelope, IntegerOrZeroReadsOnlyIntegersAndOnly2xxDropsRefusalPages) {
  using Rule = ResponseEnvelope::StatusRule;
  struct Case {
    const char* body;
    bool readable;
    int status;
  } cases[] = {
      {R"({"status":-5})", true, -5},  {R"({"status":"3"})", true, 3}, {R"({"data":[]})", true, 0},
      {R"({"status":"fail"})", true, 0}, {R"({"status":1.5})", true, 0}, {R"({"status":2.0})", true, 0},
      {R"({"status":"7abc"})", true, 0}, {"[1]", false, 0},           {"<html>", false, 0},
  };
  for (const auto& c : cases) {
    // IntegerOrZero keeps only integer statuses, so 2.0 and "7abc" read 0, while Strict in the
    // test above accepts 0.0 and -5.0. A missing or non-integer status still leaves the reply
    // readable.
    auto e = ResponseEnvelope::read(bytesOf(c.body), Rule::IntegerOrZero);
    EXPECT_EQ(e.readable(), c.readable) << c.body;
    EXPECT_EQ(e.status(), c.status) << c.body;
  }

  using HTTP = ResponseEnvelope::HTTPRule;
  // A refusal body with status -5: a readable envelope reports -5, and one dropped by Only2xx
  // keeps the default 0.
  const std::string refusal = R"({"status":-5,"data":[]})";
  struct Answer {
    pf::Value httpStatus;
    bool only2xx;  // readable under Only2xx
  } answers[] = {{pf::Value(200), true}, {pf::Value(204), true}, {pf::Value(500), false},
                 {pf::Value(404), false}, {pf::Value(302), false}, {pf::Value(), true}};
  for (const auto& a : answers) {
    RequestInfo info = pf::Value::dict({{kRequestInfoData, bytesOf(refusal)}});
    // The null row leaves kRequestInfoHTTPStatus unset, the case of a reply with no HTTP status at
    // all, which Only2xx still reads.
    if (!a.httpStatus.isNull()) info.set(kRequestInfoHTTPStatus, a.httpStatus);
    // Under the default AnyStatus every answer is readable, 500, 404 and 302 included.
    EXPECT_TRUE(ResponseEnvelope::of(info).readable()) << a.httpStatus.asText();
    auto e = ResponseEnvelope::of(info, Rule::IntegerOrZero, HTTP::Only2xx);
    EXPECT_EQ(e.readable(), a.only2xx) << a.httpStatus.asText();
    // An Only2xx rejection also leaves the status at 0, so a 500 refusal page cannot surface as
    // status -5.
    EXPECT_EQ(e.status(), a.only2xx ? -5 : 0) << a.httpStatus.asText();
  }
}

class ResponseEnvelopeScreen : public apptest::AppTest {
 protected:
  void SetUp() override {
    makeWindow();
    // The sign-in action only counts its calls, so the test can check whether a button on the
    // alert started it.
    ResponseEnvelope::setSignInAction([this] { ++signIns; });
  }
  // Returns the heads-up text in the test window, or "" when none is shown, which is how a case
  // with hud "" means no heads-up.
  std::string hudText() {
    auto hud = pf::Hud::hudForView(window);
    return hud ? hud->text() : std::string();
  }
  int signIns = 0;
};

TEST_F(ResponseEnvelopeScreen, AFailedReplyShowsTheAlertTheServersTextOrTheBadReplyMessage) {
  // In the rows, status -5 gives only the alert and ignores desc. An empty desc falls back to
  // HTTPConnection::networkMessage for the status, and a body that cannot be parsed gets the
  // message for kUnreadableCode.
  struct Case {
    const char* body;
    bool failed;
    std::string hud;  // "" with no heads-up
    bool alert;
  } cases[] = {
      {R"({"status":0})", false, "", false},
      {R"({"status":-20,"desc":"图片不存在"})", true, "图片不存在", false},
      {R"({"status":-20,"desc":""})", true, HTTPConnection::networkMessage(-20), false},
      {R"({"status":-5,"desc":"ignored"})", true, "", true},
      {"<html>oops</html>", true, HTTPConnection::networkMessage(ResponseEnvelope::kUnreadableCode), false},
  };
  for (const auto& c : cases) {
    // Keeps the table consistent: a failed case must show something, either a heads-up or the
    // alert.
    ASSERT_FALSE(c.hud.empty() && !c.alert && c.failed) << c.body;
    EXPECT_EQ(ResponseEnvelope::read(bytesOf(c.body)).showFailure(), c.failed) << c.body;
    run(0);
    EXPECT_EQ(hudText(), c.hud) << c.body;
    auto alerts = pf::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u) << c.body;
    if (c.alert) {
      EXPECT_EQ(alerts[0]->title(), "");
      EXPECT_EQ(alerts[0]->message(), "操作失败，该帐号已在别处登录，如需继续，请重新登录");
      EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "取消");
      EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "确定");
    }
    // Heads-ups and alerts are cleared after each case, so the next case's alert count starts from
    // zero.
    pf::Hud::hideAllInView(window, false);
    pf::AlertView::dismissAll();
  }

  // 取消 starts nothing; 确定 starts the sign-in.
  ResponseEnvelope::showSignedInElsewhere();
  // Button 0 is 取消; tapping it leaves signIns at 0, so only button 1 runs the sign-in action.
  ASSERT_TRUE(pf::AlertView::visibleAlerts().at(0)->tapButtonAtIndex(0));
  EXPECT_EQ(signIns, 0);
  ResponseEnvelope::showSignedInElsewhere();
  ASSERT_TRUE(pf::AlertView::visibleAlerts().at(0)->tapButtonAtIndex(1));
  EXPECT_EQ(signIns, 1);
}

}  // namespace
