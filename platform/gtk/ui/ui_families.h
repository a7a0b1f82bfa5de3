#pragma once
// The image, menu, tray and resources command families on GTK. Resources belong to the calling
// web view and go when its window is destroyed (the families watch the window themselves).
// Page events: "menu:activated" {id, checked?} to the web view that made the menu, and
// "tray:event" {id, rid, kind, button?, position?, delta?} to the web view that made the tray.

#include "platform/core/app.h"
#include "platform/core/bridge/router.h"

namespace platform::gtk {

// Registers "image", "menu", "tray" and "resources", replacing what was registered before.
void register_ui_families(bridge::Router& router, App& app);

}  // namespace platform::gtk
