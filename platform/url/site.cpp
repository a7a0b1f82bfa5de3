#include "platform/url/site.h"

#include <string_view>

namespace platform::url {

namespace {

bool has_tuple_origin(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

}  // namespace

Origin site_origin(const Url& url) {
  std::string_view scheme = url.scheme();
  if (has_tuple_origin(scheme))
    return url.origin();
  if (scheme == "blob") {
    if (auto inner = Url::parse(url.pathname()))
      return site_origin(*inner);
  }
  return Origin::opaque();
}

bool is_on_site(const Url& url, const Origin& site) {
  return site_origin(url) == site;
}

}  // namespace platform::url
