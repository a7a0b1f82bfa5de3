#pragma once
// A URL value type after the WHATWG URL Standard: parsing (with or without a base), the
// serializer, the component getters, typed hosts and origins.
//
// A Url keeps its serialization in one string and the component boundaries as offsets into
// it, so getters are substrings and copying a Url is one string copy.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform::url {

enum class HostKind : uint8_t { kDomain, kIPv4, kIPv6, kOpaque, kEmpty };

// A parsed host. Two hosts are equal only when they are of the same kind with the same value.
class Host {
 public:
  static Host domain(std::string ascii);
  static Host opaque(std::string text);
  static Host ipv4(uint32_t address);
  static Host ipv6(const std::array<uint16_t, 8>& pieces);
  static Host empty();

  HostKind kind() const { return kind_; }
  // Domain and opaque hosts: their ASCII text; other kinds: empty.
  const std::string& text() const { return text_; }
  uint32_t ipv4_address() const { return ipv4_; }
  const std::array<uint16_t, 8>& ipv6_pieces() const { return ipv6_; }
  // "example.com", "1.2.3.4", "[::1]", "" for the empty host.
  std::string serialize() const;

  friend bool operator==(const Host& a, const Host& b);

 private:
  Host() = default;
  HostKind kind_ = HostKind::kEmpty;
  uint32_t ipv4_ = 0;
  std::array<uint16_t, 8> ipv6_{};
  std::string text_;
};

// Either a tuple (scheme, host, port) or opaque. Opaque origins are equal to nothing, not even
// to a copy of themselves.
class Origin {
 public:
  static Origin opaque() { return Origin(); }
  static Origin tuple(std::string scheme, Host host, std::optional<uint16_t> port);

  bool is_opaque() const { return !host_.has_value(); }
  // Tuple origins only; empty for an opaque one.
  const std::string& scheme() const { return scheme_; }
  const std::optional<Host>& host() const { return host_; }
  // The URL's explicit port; nullopt when it is the scheme's default.
  std::optional<uint16_t> port() const { return port_; }
  // "https://example.com:8443", or "null" when opaque.
  std::string serialize() const;

  friend bool operator==(const Origin& a, const Origin& b);

 private:
  Origin() = default;
  std::string scheme_;
  std::optional<Host> host_;
  std::optional<uint16_t> port_;
};

class Url {
 public:
  // Error texts start with "invalid URL: " followed by what is wrong.
  static platform::Result<Url> parse(std::string_view input);
  static platform::Result<Url> parse(std::string_view input, const Url& base);

  std::string href() const { return href_; }
  const std::string& href_ref() const { return href_; }
  std::string protocol() const;
  std::string username() const;
  std::string password() const;
  std::string host() const;
  std::string hostname() const;
  std::string port() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;

  std::string_view scheme() const;  // without ':'
  bool is_special() const;
  bool has_opaque_path() const { return opaque_path_; }
  bool has_host() const { return host_kind_ != kNoHost; }
  std::optional<uint16_t> port_number() const;  // explicit port only
  // The query and fragment without their '?' / '#'; nullopt when absent.
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;
  // href without the fragment.
  std::string_view href_without_fragment() const;
  Origin origin() const;
  // The typed host, when there is one.
  std::optional<Host> typed_host() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class Parser;
  static constexpr uint8_t kNoHost = 0xff;
  static constexpr uint32_t kAbsent = 0xffffffffu;
  Url() = default;

  std::string href_;
  uint32_t protocol_end_ = 0;        // just past ':'
  uint32_t username_end_ = 0;        // end of the user name
  uint32_t host_start_ = 0;          // start of the host serialization
  uint32_t host_end_ = 0;            // end of the host serialization (before ":port")
  uint32_t pathname_start_ = 0;      // start of the path
  uint32_t search_start_ = kAbsent;  // at '?'
  uint32_t hash_start_ = kAbsent;    // at '#'
  int32_t port_ = -1;
  uint32_t ipv4_ = 0;
  std::array<uint16_t, 8> ipv6_{};
  uint8_t host_kind_ = kNoHost;  // a HostKind, or kNoHost
  uint8_t scheme_type_ = 0;
  bool opaque_path_ = false;
};

}  // namespace platform::url
