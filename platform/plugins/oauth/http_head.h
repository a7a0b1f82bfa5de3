#pragma once
// A small HTTP/1.x request head parser for the sign-in listener. It parses one buffer in place
// (the views point into it) and never allocates; a head that does not end inside the buffer is
// `incomplete`, which the listener treats like any other failure.

#include <array>
#include <cstddef>
#include <string_view>

namespace platform::plugins::oauth {

inline constexpr std::size_t kMaxHeaders = 32;

struct Header {
  std::string_view name;   // as received; names are compared exactly by the listener
  std::string_view value;  // without surrounding spaces or tabs; raw bytes, may be non-UTF-8
};

struct RequestHead {
  std::string_view method;
  std::string_view target;  // path and query as received
  int minor_version = 1;    // HTTP/1.<minor_version>
  std::array<Header, kMaxHeaders> headers{};
  std::size_t header_count = 0;
  std::size_t length = 0;  // bytes up to and including the empty line

  // The first header whose name is exactly `name` (case-sensitive), or null.
  const Header* find(std::string_view name) const;
  // Case-insensitive lookup, as HTTP means it, for headers such as Host.
  const Header* find_ignoring_case(std::string_view name) const;
};

enum class HeadStatus { complete, incomplete, invalid, too_many_headers };

// Parses the request line and the header lines up to the empty line. Lines end with CR LF or a
// bare LF; empty lines before the request line are skipped; folded header lines are refused.
HeadStatus parse_request_head(std::string_view bytes, RequestHead& head);

std::string_view describe(HeadStatus status);

}  // namespace platform::plugins::oauth
