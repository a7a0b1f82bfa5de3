/*
 * Decides whether an address belongs to the site. One predicate serves both the free function and
 * the plug-in's navigation hook, so the two cannot disagree.
 */
#include "src/navigation_guard.h"

#include <string_view>

#include "platform/url/site.h"

namespace tessamo {

namespace {

using platform::url::Origin;
using platform::url::Url;

// An about: page such as about:blank has no host to compare, so its scheme alone admits it.
bool on_site(const Url& url, const Origin& site_origin) {
  return platform::url::is_on_site(url, site_origin) || url.scheme() == "about";
}

}  // namespace

bool is_site_url(const Url& url, const Url& site_url) {
  return on_site(url, platform::url::site_origin(site_url));
}

namespace {

class NavigationPlugin final : public platform::Plugin {
 public:
  explicit NavigationPlugin(const Url& site_url)
      : site_origin_(platform::url::site_origin(site_url)) {}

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
