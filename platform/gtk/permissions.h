#pragma once
// The engine's permission requests (microphone, notifications, geolocation, ...) go to the
// builder's permission hook; what it does not allow is denied.

#include <webkit2/webkit2.h>

#include "platform/core/permission.h"
#include "platform/gtk/gtk_window.h"

namespace platform::gtk {

// Answers the web view's requests with `hook` (which the caller keeps alive).
void attach_permission_policy(GtkShellWindow& window, const PermissionHook& hook);

// Asks `hook` once per web process whether the front end's origin may show notifications, so
// that its pages find the permission granted without asking.
void attach_notification_permissions(WebKitWebContext* context, const PermissionHook& hook,
                                     const std::string& frontend_url);

}  // namespace platform::gtk
