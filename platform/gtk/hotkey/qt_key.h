#pragma once
// A shortcut as KDE's global shortcut service (org.kde.kglobalaccel) reads one: a key code with
// the modifier bits above it, in the numbering of Qt's key enumeration (Qt::Key plus
// Qt::KeyboardModifier, as that service's D-Bus interface takes "ai" keys). No toolkit here.

#include <cstdint>
#include <optional>

#include "platform/core/hotkey/shortcut.h"

namespace platform::hotkey {

// nullopt for a key that numbering has no code for.
std::optional<int32_t> qt_key(const Shortcut& shortcut);

}  // namespace platform::hotkey
