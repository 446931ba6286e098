// What a web view draws of the page it loaded.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/ui_test_fixture.h"
#include "platform/ui/web_view.h"

namespace {

class WebViewTextTest : public pf::testing::UiTest {};

// Each case runs markup through textOfHTML and compares the plain string. Both br forms and a
// closing p end a line, a run of spaces and newlines becomes one space, known entities decode
// while an unknown one stays as written, and script and style bodies drop out.
TEST_F(WebViewTextTest, TheTextOfAPageKeepsItsBreaksBoldAndSizesAndRunsNothing) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"a<br/>b<br>c", "a\nb\nc"},
      {"<table><tr><td width='5'></td><td><font size='3'><b>x  y\n z</b></font></td><td width='5'></td></tr></table>",
       "x y z\n"},
      {"&lt;script&gt; &amp; &quot;q&quot; &#39;s&#39; &#x4E2D;", "<script> & \"q\" 's' 中"},
      {"before<script>alert(1)</script><style>b{}</style>after", "beforeafter"},
      {"<p>one</p><p>two</p>", "one\ntwo\n"},
      {"a &bogus; b", "a &bogus; b"},
  };
  for (const auto& c : cases) {
    // Names the failing case's markup in the failure message.
    SCOPED_TRACE(c.html);
    EXPECT_EQ(pf::WebView::textOfHTML(c.html).string(), c.text);
  }
  // Bold 16 points inside <font size='3'><b>; 10 points for size 1; plain text outside.
  auto text = pf::WebView::textOfHTML("p<font size='1'>s</font><b><font size=\"3\">B</font></b>");
  ASSERT_EQ(text.string(), "psB");
  EXPECT_FALSE(text.fontAt(0).bold);
  EXPECT_EQ(text.fontAt(1).size, 10);
  EXPECT_TRUE(text.fontAt(2).bold);
  EXPECT_EQ(text.fontAt(2).size, 16);
}

TEST_F(WebViewTextTest, ALoadedPageIsDrawnAndAnEmptyOneIsNot) {
  auto window = makeWindow();
  auto web = pf::WebView::create({0, 0, 320, 200});
  window->addSubview(web);
  // The picture before any load is the baseline that the loaded page must differ from.
  auto blank = window->snapshot();
  web->loadHTMLString("<b>规则</b><br/>第二行", "");
  // Gives the fixture's run loop a pass before the second picture.
  run(0);
  auto drawn = window->snapshot();
  ASSERT_TRUE(blank && drawn);
  // Equal sizes let std::equal compare both buffers over the same length; any differing byte
  // counts as drawn.
  ASSERT_EQ(blank->byteCount(), drawn->byteCount());
  EXPECT_FALSE(std::equal(blank->pixels(), blank->pixels() + blank->byteCount(), drawn->pixels()));
}

}  // namespace
