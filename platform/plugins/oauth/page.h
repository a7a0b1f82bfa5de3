#pragma once
// The page that the listener shows the browser: it carries a script that repeats the request
// to /cb with the page's full address (fragment included, which never reaches a server) in the
// "Full-Url" header.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::plugins::oauth {

// "localhost" when the Host header begins with "localhost", else "127.0.0.1", so that the
// repeated request stays on the page's own origin.
std::string_view script_host(std::string_view host_header);

std::string callback_script(std::string_view host, uint16_t port);

struct CallbackPage {
  std::string html;
  bool prepended_head = false;  // `response` had neither "<head>" nor "<body>"
};

CallbackPage build_callback_page(const std::optional<std::string>& response, std::string_view host,
                                 uint16_t port);

}  // namespace platform::plugins::oauth
