#pragma once
// What the listener accepts as a sign-in address. Any local program can talk to the listener,
// so only what a real redirect can produce is reported: the browser's page reports its own
// address, which is on the listener's origin, and a browser asks an origin server for an
// origin-form target ("/path?query").

#include <cstdint>
#include <string_view>

namespace platform::plugins::oauth {

// True when `text` parses as a URL whose origin is the listener's own: scheme http, host
// 127.0.0.1 or localhost, port `port`, no user info. Texts with spaces or control characters are
// refused even where the URL parser would drop them, so what is reported reads the same to every
// consumer.
bool is_own_address(std::string_view text, uint16_t port);

// A request target of the form "/path?query".
bool is_origin_form(std::string_view target);

}  // namespace platform::plugins::oauth
