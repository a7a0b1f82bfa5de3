#pragma once
// The one rule for "on the site": what the navigation guard, the download hook and the local
// content decision all ask.

#include "platform/url/url.h"

namespace platform::url {

// The origin that decides whether an address is on a site: a tuple origin (http, https, ws, wss,
// ftp) as it is; for blob:, the origin of the address written in its path, by this same rule
// (whatever that address's scheme; each level is shorter than the one before); else opaque.
Origin site_origin(const Url& url);

// `url`'s site origin is `site` (opaque origins never compare equal, so only tuples match).
bool is_on_site(const Url& url, const Origin& site);

}  // namespace platform::url
