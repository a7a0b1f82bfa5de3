/*
 * Tests the sentences and the HTML made from a StatusPage by searching the finished page for
 * pieces of text, so the wording and the markup right around it count while the rest of the layout
 * may change. The expected texts are English, so platform_text has to hand back its argument
 * untranslated here. Pages are filled in the order of the struct's fields, which matters when a
 * field is added.
 */
#include "platform/core/webview/status_page.h"

#include <gtest/gtest.h>

namespace platform::webview {
namespace {

TEST(StatusPage, SaysWhyInOneSentenceWithARetryLinkToTheMeantPage) {
  StatusPage page{
      "Tessamo", "app.tessamo.ai", Unreachable::refused, "https://app.tessamo.ai/quick", false, ""};
  EXPECT_EQ(status_sentence(page),
            "Tessamo cannot reach app.tessamo.ai: the connection was refused.");
  std::string html = status_page_html(page);
  EXPECT_NE(html.find("<p>Tessamo cannot reach app.tessamo.ai: the connection was refused.</p>"),
            std::string::npos);
  EXPECT_NE(html.find("href=\"https://app.tessamo.ai/quick\">Retry</a>"), std::string::npos);
  // Only the start of the tag is sought, so a script element with attributes would be found too.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  // The whole tag is sought because the style of every page mentions body.compact.
  EXPECT_EQ(html.find("<body class=\"compact\">"), std::string::npos);
}

TEST(StatusPage, TlsOffersOnlyRetryAndTheEndedProcessOffersReload) {
  StatusPage tls{"Tessamo", "app.tessamo.ai", Unreachable::tls, "https://app.tessamo.ai/", true,
                 ""};
  std::string html = status_page_html(tls);
  EXPECT_NE(html.find("<body class=\"compact\">"), std::string::npos);
  EXPECT_NE(html.find("certificate"), std::string::npos);
  // One link, the retry; nothing to go on with or to trust the certificate.
  EXPECT_EQ(html.find("<a "), html.rfind("<a "));
  // Without any link both searches above would give npos and agree; this line shows that there is
  // one.
  EXPECT_NE(html.find(">Retry</a>"), std::string::npos);

  StatusPage ended{"Tessamo", "app.tessamo.ai", std::nullopt, "https://app.tessamo.ai/", false, ""};
  EXPECT_NE(status_page_html(ended).find(">Reload</a>"), std::string::npos);
  EXPECT_NE(status_sentence(ended).find("stopped working"), std::string::npos);
}

TEST(StatusPage, SaysWhenItTriesAgainAndThatTheNetworkComingBackIsEnough) {
  // The expected text includes the paragraph tags where it matters whether the two sentences share
  // a paragraph or have one each.
  struct Case {
    Unreachable why;
    bool compact;
    const char* expected;  // in the page's markup
  } cases[] = {
      {Unreachable::refused, false,
       "<p>Tessamo cannot reach app.tessamo.ai: the connection was refused.</p>"
       "<p>Tessamo tries again by itself at 14:05:30.</p>"},
      {Unreachable::offline, false,
       "<p>Tessamo tries again by itself at 14:05:30, or as soon as the network is back.</p>"},
      // The bar's single line holds both.
      {Unreachable::timed_out, true,
       "<p>Tessamo cannot reach app.tessamo.ai: the connection timed out. Tessamo tries again by "
       "itself at 14:05:30.</p>"},
  };
  for (const Case& c : cases) {
    StatusPage page{"Tessamo", "app.tessamo.ai", c.why, "https://app.tessamo.ai/",
                    c.compact, "14:05:30"};
    EXPECT_NE(status_page_html(page).find(c.expected), std::string::npos) << c.expected;
  }
  // No retry to come (the ended process), or none scheduled: no promise.
  StatusPage ended{"Tessamo", "app.tessamo.ai", std::nullopt, "https://app.tessamo.ai/",
                   false,     "14:05:30"};
  // The time is set here, so the sentence is empty because of the missing reason alone; the
  // unscheduled page below has a reason but no time.
  EXPECT_EQ(retry_sentence(ended), "");
  StatusPage unscheduled{
      "Tessamo", "app.tessamo.ai", Unreachable::refused, "https://app.tessamo.ai/", false, ""};
  EXPECT_EQ(retry_sentence(unscheduled), "");
  EXPECT_EQ(status_page_html(unscheduled).find("tries again"), std::string::npos);
}

TEST(StatusPage, EscapesWhatItIsGiven) {
  // Each text carries characters that would break out of its place: the product as an element in
  // the title and the sentence, the address by closing the href's quotes and opening a script.
  StatusPage page{
      "A<b>&\"", "h'ost", Unreachable::other, "https://x.test/\"><script>alert(1)</script>",
      false,     ""};
  std::string html = status_page_html(page);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("href=\"https://x.test/&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(html.find("h&#39;ost"), std::string::npos);
}

}  // namespace
}  // namespace platform::webview
