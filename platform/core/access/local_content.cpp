#include "platform/core/access/local_content.h"

#include "platform/url/site.h"

namespace platform::access {

bool is_local_content(const url::Url& content, const url::Url& frontend) {
  if (content.scheme() == kContentScheme)
    return true;
  // The same rule as the navigation guard's; opaque origins never count as the front end.
  return url::is_on_site(content, url::site_origin(frontend));
}

bool is_local_content(std::string_view content, const url::Url& frontend) {
  auto parsed = url::Url::parse(content);
  return parsed.ok() && is_local_content(*parsed, frontend);
}

bool is_local_caller(std::string_view address, std::string_view origin, const url::Url& frontend) {
  const url::Origin own = frontend.origin();
  return !own.is_opaque() && origin == own.serialize() && is_local_content(address, frontend);
}

}  // namespace platform::access
