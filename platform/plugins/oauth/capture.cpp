/*
 * Decides whether a reported address or a request target can come from a redirect to this
 * listener. The address is judged on its parsed parts, not by comparing text.
 */
#include "platform/plugins/oauth/capture.h"

#include <algorithm>
#include <optional>

#include "platform/url/url.h"

namespace platform::plugins::oauth {
namespace {

constexpr uint32_t kLoopback = 0x7f000001;  // 127.0.0.1
constexpr uint16_t kHttpPort = 80;

bool has_space_or_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // The cast matters: with a signed char, bytes from 0x80 are negative and would pass as control
    // characters.
    return byte <= 0x20 || byte == 0x7f;
  });
}

}  // namespace

bool is_own_address(std::string_view text, uint16_t port) {
  if (text.empty() || has_space_or_control(text))
    return false;
  Result<url::Url> parsed = url::Url::parse(text);
  if (!parsed || parsed->scheme() != "http")
    return false;
  // A redirect to the listener carries no user info; text there could only mislead a reader.
  if (!parsed->username().empty() || !parsed->password().empty())
    return false;
  if (parsed->port_number().value_or(kHttpPort) != port)
    return false;
  const std::optional<url::Host> host = parsed->typed_host();
  if (!host)
    return false;
  switch (host->kind()) {
    case url::HostKind::kIPv4:
      return host->ipv4_address() == kLoopback;
    case url::HostKind::kDomain:
      return host->text() == "localhost";
    default:
      return false;
  }
}

bool is_origin_form(std::string_view target) {
  return target.starts_with('/');
}

}  // namespace platform::plugins::oauth
