#include "src/navigation_guard.h"

#include <string_view>

namespace tessamo {

namespace {

using platform::url::Origin;
using platform::url::Url;

bool has_tuple_origin(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

// The origin the guard compares. For blob: the origin of the address written in its path, by
// these same rules (whatever that address's scheme); each level is shorter than the one before,
// so the recursion ends.
Origin guard_origin(const Url& url) {
  std::string_view scheme = url.scheme();
  if (has_tuple_origin(scheme))
    return url.origin();
  if (scheme == "blob") {
    if (auto inner = Url::parse(url.pathname()))
      return guard_origin(*inner);
  }
  return Origin::opaque();
}

bool on_site(const Url& url, const Origin& site_origin) {
  // Opaque origins never compare equal, so only two tuples can match here.
  if (guard_origin(url) == site_origin)
    return true;
  return url.scheme() == "about";
}

}  // namespace

bool is_site_url(const Url& url, const Url& site_url) {
  return on_site(url, guard_origin(site_url));
}

namespace {

class NavigationPlugin final : public platform::Plugin {
 public:
  explicit NavigationPlugin(const Url& site_url) : site_origin_(guard_origin(site_url)) {}

  // is_site_url(target, site_url), with the site's origin worked out once.
  bool on_navigation(const platform::WebviewRef&, const Url& target) override {
    return on_site(target, site_origin_);
  }

 private:
  const Origin site_origin_;
};

}  // namespace

std::unique_ptr<platform::Plugin> make_navigation_plugin(Url site_url) {
  return std::make_unique<NavigationPlugin>(site_url);
}

}  // namespace tessamo
