#pragma once
// Set-up: the main window from its definition, the hidden quick window at the top centre of the
// primary monitor, then the quick dictation shortcut.

#include <optional>

#include "platform/core/builder.h"
#include "platform/url/url.h"

namespace tessamo {

inline constexpr double kQuickWidth = 420;
inline constexpr double kQuickHeight = 76;
inline constexpr double kQuickTop = 40;

platform::WindowDefinition quick_window_definition(std::string href);

// Centred horizontally on the monitor, 40 from its top, in the screen's logical coordinates
// (the monitor's own position included); neither rounded nor clamped.
platform::LogicalPosition quick_window_position(const platform::Monitor& monitor);

// The set-up step, owning its two copies of the site address.
platform::SetupStep make_setup(platform::url::Url download_site, platform::url::Url quick_base);

}  // namespace tessamo
