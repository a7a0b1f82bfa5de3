#pragma once
// The platform's own command families that every back-end shares: app, window, webview and path
// (event is the registry's; image, menu, tray and resources are ui_families.h).

#include "platform/core/bridge/router.h"

namespace platform {
class Shell;
}

namespace platform::families {

void register_core_families(bridge::Router& router, Shell& shell);

}  // namespace platform::families
