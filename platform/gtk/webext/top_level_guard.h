#pragma once
// The web process half of the navigation policy: a top-level request to an address that the
// application refused is stopped before it leaves.

#include <webkit2/webkit-web-extension.h>

namespace platform::gtk::webext {

void guard_top_level_requests(WebKitWebExtension* extension);

}  // namespace platform::gtk::webext
