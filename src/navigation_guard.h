#pragma once
// The navigation guard: every web view stays on the site's origin (and about: pages).

#include <memory>

#include "platform/core/plugin.h"
#include "platform/url/url.h"

namespace tessamo {

// True when `url` has the site's origin (scheme, host and port, the scheme's default port
// counting as written), or is an about: page. Path, query, fragment and user info play no part.
bool is_site_url(const platform::url::Url& url, const platform::url::Url& site_url);

// The `navigation` plug-in: only a navigation hook, with its own copy of the site address.
std::unique_ptr<platform::Plugin> make_navigation_plugin(platform::url::Url site_url);

}  // namespace tessamo
