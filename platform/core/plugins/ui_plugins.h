#pragma once
// "plugin:image|...", "plugin:menu|...", "plugin:tray|..." and "plugin:resources|...": what
// pages build (images, menus, trays) as resources of the calling web view, over the toolkit-free
// model (platform/core/ui/model) and the state they share (ui_state.h); the back-end only
// decodes images and shows menus and trays (platform/core/ui/ui_backend.h). Each plug-in's table
// is in a file of its own.

#include <memory>
#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/plugins/ui_state.h"

namespace platform::plugins {

UiTable image_table();
UiTable menu_table();
UiTable tray_table();
UiTable resources_table();

// "core:image", ... for the permission catalogue: the table's commands, every one granted by
// default.
access::PluginDescription ui_description(const UiTable& table);

}  // namespace platform::plugins
