#pragma once
// A shortcut written the way the GlobalShortcuts portal reads a "preferred_trigger": modifiers
// CTRL, ALT, SHIFT, LOGO joined by '+', then the key's XKB keysym name ("CTRL+SHIFT+space").

#include <string>

#include "platform/core/hotkey/shortcut.h"

namespace platform::hotkey {

std::string portal_trigger(const Shortcut& shortcut);

// The XKB keysym name of the key as it is without modifiers on a US layout ("space", "q").
std::string keysym_name(Code code);

}  // namespace platform::hotkey
