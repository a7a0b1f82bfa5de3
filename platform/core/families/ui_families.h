#pragma once
// "plugin:image|...", "plugin:menu|...", "plugin:tray|..." and "plugin:resources|...": what
// pages build (images, menus, trays) as resources of the calling web view, over the toolkit-free
// model (platform/core/ui/model) and the state they share (ui_state.h); the back-end only
// decodes images and shows menus and trays (platform/core/ui/ui_backend.h). Each family's table
// is in a file of its own.

#include <memory>
#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/bridge/router.h"
#include "platform/core/families/ui_state.h"

namespace platform {
class Shell;
}

namespace platform::families {

UiTable image_table();
UiTable menu_table();
UiTable tray_table();
UiTable resources_table();

// Registers the four families over one state; the shell tells the state when windows go.
std::shared_ptr<UiState> register_ui_families(bridge::Router& router, Shell& shell,
                                              ui::UiBackend& backend);

// "core:image", "core:menu", "core:tray" and "core:resources" for the permission catalogue: the
// tables' commands, every one granted by default.
std::vector<access::ComponentDescription> ui_components();

}  // namespace platform::families
