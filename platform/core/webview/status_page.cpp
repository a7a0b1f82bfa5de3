#include "platform/core/webview/status_page.h"

namespace platform::webview {

bool is_status_page(std::string_view address) {
  return address.size() > kStatusScheme.size() && address.starts_with(kStatusScheme) &&
         address[kStatusScheme.size()] == ':';
}

namespace {

std::string escape(std::string_view text) {
  std::string out;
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
  if (page.unreachable)
    return page.product + " cannot reach " + page.host + ": " +
           std::string(reason_text(*page.unreachable)) + ".";
  return "The page of " + page.product + " stopped working several times in a few minutes.";
}

std::string status_page_html(const StatusPage& page) {
  std::string sentence = status_sentence(page);
  std::string button = page.unreachable ? "Retry" : "Reload";
  std::string html;
  html += "<!DOCTYPE html><html><head><meta charset=\"utf-8\">";
  html += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(kPolicy) + "\">";
  html += "<title>" + escape(page.product) + "</title><style>" + std::string(kStyle) +
          "</style></head>";
  html += page.compact ? "<body class=\"compact\">" : "<body>";
  html += "<main><p>" + escape(sentence) + "</p>";
  html += "<a class=\"button\" role=\"button\" href=\"" + escape(page.page_href) + "\">" + button +
          "</a>";
  html += "</main></body></html>";
  return html;
}

}  // namespace platform::webview
