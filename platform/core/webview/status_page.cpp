/*
 * Builds a self-contained HTML page that says what went wrong and offers one link.
 * status_page_html takes its wording from status_sentence and retry_sentence, which return plain
 * text, and escapes both as it places them in the markup. Whether page.unreachable is set decides
 * the first sentence, the button's label and whether a retry can be announced at all.
 */
#include "platform/core/webview/status_page.h"

#include "platform/core/text/fill.h"
#include "platform/core/text/localized.h"

namespace platform::webview {

namespace {

// Replaces the characters that could end a text or a quoted attribute value, so the result fits in
// both places. The input is read once and the output never again, so an ampersand written here is
// not itself escaped: "<" gives "&lt;" and not "&amp;lt;".
std::string escape(std::string_view text) {
  std::string out;
  // A lower bound only: an escape is longer than its character, and the string grows as needed.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// No script, no network, nothing from elsewhere: only the inline style below.
constexpr std::string_view kPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; form-action 'none'; base-uri 'none'";

constexpr std::string_view kStyle = R"CSS(
html { color-scheme: light dark; }
body { margin: 0; font: 15px/1.4 system-ui, sans-serif; display: flex; align-items: center;
       justify-content: center; min-height: 100vh; box-sizing: border-box; padding: 24px; }
main { max-width: 36em; text-align: center; }
p { margin: 0 0 20px; }
a.button { display: inline-block; padding: 8px 20px; border-radius: 6px; background: #2f6f8f;
           color: #fff; text-decoration: none; font-weight: 600; }
a.button:focus-visible { outline: 2px solid #2f6f8f; outline-offset: 2px; }
body.compact { padding: 0 12px; font-size: 13px; }
body.compact main { display: flex; align-items: center; gap: 10px; max-width: none; width: 100%; }
body.compact p { margin: 0; flex: 1; white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
                 text-align: left; }
body.compact a.button { padding: 4px 12px; }
)CSS";

}  // namespace

std::string status_sentence(const StatusPage& page) {
  using text::platform_text;
  if (page.unreachable)
    return text::fill(platform_text("{product} cannot reach {host}: {reason}."),
                      {{"product", page.product},
                       {"host", page.host},
                       {"reason", reason_text(*page.unreachable)}});
  return text::fill(
      platform_text("The page of {product} stopped working several times in a few minutes."),
      {{"product", page.product}});
}

std::string retry_sentence(const StatusPage& page) {
  using text::platform_text;
  // An ended process announces no retry even when next_try is set. This check also guarantees that
  // the dereference below finds a value.
  if (!page.unreachable || page.next_try.empty())
    return {};
  // Without a network the page is also retried the moment the network comes back.
  const std::string sentence =
      *page.unreachable == Unreachable::offline
          ? platform_text(
                "{product} tries again by itself at {time}, or as soon as the network "
                "is back.")
          : platform_text("{product} tries again by itself at {time}.");
  return text::fill(sentence, {{"product", page.product}, {"time", page.next_try}});
}

std::string status_page_html(const StatusPage& page) {
  std::string sentence = status_sentence(page);
  std::string retry = retry_sentence(page);
  std::string button =
      page.unreachable ? text::platform_text("Retry") : text::platform_text("Reload");
  std::string html;
  // TRANSLATORS: the language tag of the translation ("de", "fr"), for the page's lang attribute.
  const std::string language = text::platform_text("en");
  html += "<!DOCTYPE html><html lang=\"" + escape(language) + "\"><head><meta charset=\"utf-8\">";
  // A policy in a meta element governs only what comes after it, so it stands ahead of the style.
  html += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(kPolicy) + "\">";
  html += "<title>" + escape(page.product) + "</title><style>" + std::string(kStyle) +
          "</style></head>";
  html += page.compact ? "<body class=\"compact\">" : "<body>";
  // The bar's one line holds both sentences; the window's page gives each a paragraph.
  if (retry.empty())
    html += "<main><p>" + escape(sentence) + "</p>";
  else if (page.compact)
    html += "<main><p>" + escape(sentence) + " " + escape(retry) + "</p>";
  else
    html += "<main><p>" + escape(sentence) + "</p><p>" + escape(retry) + "</p>";
  // A quote in the address would end the attribute early, hence the escape.
  html += "<a class=\"button\" role=\"button\" href=\"" + escape(page.page_href) + "\">" + button +
          "</a>";
  html += "</main></body></html>";
  return html;
}

}  // namespace platform::webview
