#pragma once
// The platform's own command families on GTK: app, window, webview and path (image, menu, tray
// and resources are the ui part's).

#include "platform/core/bridge/router.h"

namespace platform::gtk {

class GtkApplicationImpl;

void register_core_families(bridge::Router& router, GtkApplicationImpl& app);

}  // namespace platform::gtk
