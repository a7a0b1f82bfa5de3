#pragma once
// Host parsing and serialization, shared by the URL parser. Not part of the public interface of
// the url library beyond its tests.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::url::detail {

enum class Failure : uint8_t {
  kNone,
  kNoBase,
  kOpaqueBase,
  kEmptyHost,
  kCredentialsWithoutHost,
  kInvalidPort,
  kPortOutOfRange,
  kUnclosedIPv6,
  kInvalidIPv6,
  kInvalidIPv4,
  kForbiddenHostCodePoint,
  kForbiddenDomainCodePoint,
  kInvalidDomainEncoding,
  kIdna,
  kIdnaBidi,
};

// The text after "invalid URL: ".
std::string_view failure_text(Failure f);

struct ParsedHost {
  uint8_t kind = 0;  // a HostKind
  uint32_t ipv4 = 0;
  std::array<uint16_t, 8> ipv6{};
};

// Parses `input` as a host and appends its serialization to `out`. On failure `out` may hold a
// partial serialization past its original size; the caller discards it.
Failure parse_host(std::string_view input, bool is_opaque, std::string& out, ParsedHost& host);

void serialize_ipv4(uint32_t address, std::string& out);
void serialize_ipv6(const std::array<uint16_t, 8>& pieces, std::string& out);

}  // namespace platform::url::detail
