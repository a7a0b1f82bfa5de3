#pragma once
// What a page asks the engine for beyond the bridge (the microphone, notifications, ...), and the
// hook that decides it. The back-end asks the hook on the main thread and does what it answers;
// without a hook everything is denied.

#include <functional>
#include <optional>

#include "platform/core/window.h"
#include "platform/url/url.h"

namespace platform {

enum class Permission {
  microphone,       // audio capture
  camera,           // video capture (asked together with the microphone: both must be allowed)
  display_capture,  // the screen or a window
  device_info,      // the names of the capture devices (enumerateDevices with labels)
  notifications,
  geolocation,
  pointer_lock,
  media_keys,      // protected media (EME)
  storage_access,  // a frame's storage under another top-level site
  clipboard_read,
  // Sound without a user's gesture: a standing decision for every web view, which shows only the
  // front end's pages at the top (the engine decides it for a whole page, its frames included).
  autoplay,
  other,  // a kind the back-end does not know
};

struct PermissionRequest {
  Permission kind;
  // The origin of the document that asks, as the engine knows it. None when the engine does not
  // say which document asks and a document of another origin that the engine would let ask for
  // this kind has appeared under the page's top-level document: the request may come from it.
  std::optional<url::Url> origin;
  // The web view that asks; none for a standing decision the engine needs before any page asks
  // (whether `origin` may show notifications, for every web view at once).
  std::optional<WebviewRef> webview;
};

// true allows, false denies.
using PermissionHook = std::function<bool(const PermissionRequest&)>;

}  // namespace platform
