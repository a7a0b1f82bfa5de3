#pragma once
// Menu accelerators as pages write them, in the names GTK parses.

#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform::ui {

// "CmdOrCtrl+Shift+K" -> "<Control><Shift>k"; "F5" -> "F5". Modifiers: Ctrl/Control,
// Cmd/Command/CmdOrCtrl/CommandOrControl (Control here), Shift, Alt/Option, Super/Meta.
Result<std::string> gtk_accelerator(std::string_view accelerator);

}  // namespace platform::ui
