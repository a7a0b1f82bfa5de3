#pragma once
// The quick dictation shortcut, Ctrl+Shift+Space: shows the quick window without taking the
// focus and tells the content "quick:toggle".

#include "platform/core/app.h"
#include "platform/core/hotkey/shortcut.h"

namespace tessamo {

inline constexpr platform::hotkey::Shortcut quick_shortcut{
    platform::hotkey::Modifiers::control() | platform::hotkey::Modifiers::shift(),
    platform::hotkey::Code::kSpace};

// What `tessamo --quick` asks the running shell for, over its single-instance channel.
inline constexpr const char* kQuickAction = "quick";

// What a press of the shortcut does: shows the quick window where it was placed, on top and
// without the focus, and sends "quick:toggle" to it. Also what the quick action does.
void show_quick_bar(platform::App& app);

// Called by the hot-key service for every notice of every registered shortcut. Keeps no state.
void handle_quick_shortcut(platform::App& app, const platform::hotkey::Shortcut& shortcut,
                           const platform::hotkey::ShortcutEvent& event);

// Registers the shortcut with the global hot-key service; a failure is only a warning.
void register_quick_shortcut(platform::App& app);

}  // namespace tessamo
