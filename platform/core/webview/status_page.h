#pragma once
// The page that a window shows in place of its own when the site cannot be reached or its web
// process keeps ending. It is built here, carries no script, and its one button is a plain link
// back to the page the window was meant to show.

#include <optional>
#include <string>

#include "platform/core/webview/load_failure.h"

namespace platform::webview {

struct StatusPage {
  std::string product;  // the application's name
  std::string host;     // the site, as the user knows it
  // Why the site is out of reach; none: the page's process ended too often.
  std::optional<Unreachable> unreachable;
  std::string page_href;  // where the button leads: the page the window was meant to show
  bool compact = false;   // one line, for a small bar
  // The clock time of the next retry, as the user reads it; empty: none is coming.
  std::string next_try;
};

// The page's first sentence: what is wrong.
std::string status_sentence(const StatusPage& page);
// The sentence that tells when the page tries again by itself; empty without a retry to come.
std::string retry_sentence(const StatusPage& page);
// The whole document.
std::string status_page_html(const StatusPage& page);

}  // namespace platform::webview
