/*
 * Turns GDK monitors into Monitor values by multiplying their logical geometry and work area by
 * the monitor's integer scale factor; the list keeps GDK's index order.
 */
#include "platform/gtk/monitors.h"

#include <cmath>

namespace platform::gtk {

namespace {
// Offset and size are both multiplied: 1920x1080 at (1920, 0) with scale 2 becomes 3840x2160 at
// (3840, 0).
PhysicalRect to_physical(const GdkRectangle& r, int scale) {
  return PhysicalRect{
      {r.x * scale, r.y * scale},
      {static_cast<uint32_t>(r.width * scale), static_cast<uint32_t>(r.height * scale)}};
}
}  // namespace

Monitor describe_monitor(GdkMonitor* monitor) {
  Monitor m;
  if (const char* model = gdk_monitor_get_model(monitor); model && *model)
    m.name = model;
  // A factor below 1 counts as 1, since zero would collapse both rectangles to nothing.
  int scale = gdk_monitor_get_scale_factor(monitor);
  if (scale < 1)
    scale = 1;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  PhysicalRect physical = to_physical(geometry, scale);
  m.position = physical.position;
  m.size = physical.size;
  m.work_area = to_physical(work, scale);
  m.scale_factor = scale;
  return m;
}

GdkMonitor* primary_gdk_monitor(GdkDisplay* display) {
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display))
    return primary;
  // Reached when no monitor is marked primary; null is left for a display without monitors, so
  // callers must check.
  if (GdkMonitor* at_origin = gdk_display_get_monitor_at_point(display, 0, 0))
    return at_origin;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

std::vector<Monitor> all_monitors(GdkDisplay* display) {
  std::vector<Monitor> monitors;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    monitors.push_back(describe_monitor(gdk_display_get_monitor(display, i)));
  return monitors;
}

}  // namespace platform::gtk
