#include "src/site_permissions.h"

namespace tessamo {

namespace {

bool granted_kind(platform::Permission kind) {
  switch (kind) {
    case platform::Permission::microphone:
    case platform::Permission::device_info:
    case platform::Permission::notifications:
    case platform::Permission::clipboard_read:
    case platform::Permission::autoplay:
      return true;
    default:
      return false;
  }
}

bool site_window(const std::optional<platform::WebviewRef>& webview) {
  // No web view: a standing decision for every web view, which all are `main` or `quick`.
  return !webview || webview->window_label == "main" || webview->window_label == "quick";
}

}  // namespace

platform::PermissionHook make_permission_hook(platform::url::Url site_url) {
  return [site = site_url.origin()](const platform::PermissionRequest& request) {
    // Origins compare by scheme, host and port; an opaque origin equals no other.
    return granted_kind(request.kind) && request.origin && request.origin->origin() == site &&
           site_window(request.webview);
  };
}

}  // namespace tessamo
