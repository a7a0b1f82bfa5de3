#pragma once
// The quick dictation shortcut, Ctrl+Shift+Space: shows the quick window without taking the
// focus and tells its content "quick:toggle".

#include "platform/core/app.h"

namespace tessamo {

// Registers the shortcut with the global hot-key service; a failure is only a warning.
void register_quick_shortcut(platform::App& app);

}  // namespace tessamo
