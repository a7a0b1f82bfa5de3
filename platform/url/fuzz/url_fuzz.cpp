// libFuzzer target for the URL parser. Besides crashes and undefined behaviour it checks that a
// serialization parses back to itself, with and without a base.
//
// Input: bytes of the input; an optional 0x01 byte separates a base to parse first.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace {

using platform::url::Url;

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(a.size()),
               a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

void check(const Url& url) {
  const std::string href = url.href();
  // Every getter runs; their pieces add up to the serialization's length or less.
  const size_t parts = url.protocol().size() + url.username().size() + url.password().size() +
                       url.host().size() + url.pathname().size() + url.search().size() +
                       url.hash().size();
  if (parts > href.size())
    fail("components longer than href", href, url.pathname());
  (void)url.origin().serialize();
  (void)url.typed_host();

  const auto again = Url::parse(href);
  if (!again.ok())
    fail("href does not parse", href, again.error().message);
  if (again->href() != href)
    fail("href does not read back as itself", href, again->href());
  if (again->origin().serialize() != url.origin().serialize()) {
    fail("origin changes on reparse", url.origin().serialize(), again->origin().serialize());
  }
  const auto third = Url::parse(again->href());
  if (!third.ok() || third->href() != again->href())
    fail("serialization not idempotent", href, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t sep = all.find('\x01');
  const std::string_view input = all.substr(0, sep);
  const auto url = Url::parse(input);
  if (url.ok())
    check(*url);
  if (sep != std::string_view::npos) {
    const auto base = Url::parse(all.substr(sep + 1));
    if (base.ok()) {
      check(*base);
      const auto relative = Url::parse(input, *base);
      if (relative.ok())
        check(*relative);
    }
  }
  return 0;
}
