#pragma once
// What the engine may give pages beyond the bridge: the site's pages in `main` and `quick` get
// the microphone (and the names of the capture devices), notifications, reading the clipboard
// and sound without a user's gesture, without being asked; everything else, and everyone else,
// is denied.

#include "platform/core/permission.h"
#include "platform/url/url.h"

namespace tessamo {

// The permission hook, owning its copy of the site address. A request is allowed only for the
// site's own origin (a page of the shell's own, another origin, an opaque origin or an unknown
// one is not the site) in a window labelled `main` or `quick`.
platform::PermissionHook make_permission_hook(platform::url::Url site_url);

}  // namespace tessamo
