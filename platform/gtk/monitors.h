#pragma once
// Monitor descriptions in physical pixels, from GDK's logical geometry and scale factor.

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "platform/core/geometry.h"

namespace platform::gtk {

Monitor describe_monitor(GdkMonitor* monitor);

// The primary monitor; where the display names none (as bare X servers do), the monitor that
// holds the screen's origin, else the first. None only when the display has no monitor at all.
GdkMonitor* primary_gdk_monitor(GdkDisplay* display);

std::vector<Monitor> all_monitors(GdkDisplay* display);

}  // namespace platform::gtk
