#pragma once
// The hosted application's address, taken out of the context once at start-up.

#include "platform/base/result.h"
#include "platform/core/config.h"
#include "platform/url/url.h"

namespace tessamo {

// The front-end location as a URL; an error when it names files instead of an address. In a
// development build the site is the development server.
platform::Result<platform::url::Url> take_site_url(const platform::Context& context);

}  // namespace tessamo
