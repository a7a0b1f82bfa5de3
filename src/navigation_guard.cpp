#include "src/navigation_guard.h"

namespace tessamo {

bool is_site_url(const platform::url::Url& url, const platform::url::Url& site_url) {
  platform::url::Origin origin = url.origin();
  if (!origin.is_opaque() && origin == site_url.origin())
    return true;
  return url.scheme() == "about";
}

namespace {

class NavigationPlugin final : public platform::Plugin {
 public:
  explicit NavigationPlugin(platform::url::Url site_url) : site_url_(std::move(site_url)) {}
  bool on_navigation(const platform::WebviewRef&, const platform::url::Url& target) override {
    return is_site_url(target, site_url_);
  }

 private:
  const platform::url::Url site_url_;
};

}  // namespace

std::unique_ptr<platform::Plugin> make_navigation_plugin(platform::url::Url site_url) {
  return std::make_unique<NavigationPlugin>(std::move(site_url));
}

}  // namespace tessamo
