/*
 * Answers the window and monitor commands of a GTK application. WindowFamily::handle sorts a
 * command by name, resolves the window it is about, and works through the queries first; what is
 * left goes to act, which changes the window. GTK and GDK work in logical units, so positions and
 * sizes are scaled on the way out, and physical input is divided by the same scale on the way in.
 * Helpers that need a GDK window depend on the window being realized: some return an error without
 * it, others fall back to a plain value.
 */
#include "platform/gtk/families/window_family.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <string>

#include "platform/core/coordinates.h"
#include "platform/gtk/families/common.h"
#include "platform/gtk/gtk_application.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/monitors.h"

namespace platform::gtk {

namespace {

// Actions that other platforms have and this one does not carry out.
constexpr std::string_view kUnsupported[] = {
    "create",
    "center",
    "destroy",
    "request_user_attention",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "start_dragging",
    "start_resize_dragging",
};

// Queries and actions about one window.
constexpr std::string_view kWindowCommands[] = {
    "activity_name",
    "available_monitors",
    "current_monitor",
    "cursor_position",
    "inner_position",
    "inner_size",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "scale_factor",
    "scene_identifier",
    "theme",
    "title",
    "internal_toggle_maximize",
    "toggle_maximize",
    "maximize",
    "unmaximize",
    "minimize",
    "unminimize",
    "show",
    "hide",
    "close",
    "set_focus",
    "set_title",
    "set_size",
    "set_position",
};

bool among(std::string_view command, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), command) != names.end();
}

// A window that is not realized has no GDK window and reports no flags, so has_state is false for
// whatever flag is asked. That is how is_fullscreen and is_minimized answer false for a window
// that was never shown.
GdkWindowState gdk_state(GtkShellWindow& window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
}

bool has_state(GtkShellWindow& window, GdkWindowState flag) {
  return (gdk_state(window) & flag) != 0;
}

// Mapped is stricter than visible: a widget can be marked visible before it is mapped to the
// screen. The always-on-top query needs the stricter test.
bool is_mapped(GtkShellWindow& window) {
  return gtk_widget_get_mapped(GTK_WIDGET(window.gtk_window()));
}

GdkDisplay* display_of(GtkShellWindow& window) {
  return gtk_widget_get_display(GTK_WIDGET(window.gtk_window()));
}

int scale_of(GtkShellWindow& window) {
  return widget_scale(GTK_WIDGET(window.gtk_window()));
}

// The client area: the GDK window of a toplevel with server-side decorations.
Result<PhysicalPosition> inner_position(GtkShellWindow& window) {
  // The GDK window exists only once the widget is realized. Before that there is no position to
  // report, and an error keeps the caller from taking 0, 0 for a real one.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  if (!gdk_window)
    return make_error("window \"" + window.label() + "\" is not realized");
  int x = 0, y = 0;
  // The origin is in root window coordinates, so it is relative to the whole desktop and not to
  // one monitor.
  gdk_window_get_origin(gdk_window, &x, &y);
  return physical_position(x, y, scale_of(window));
}

// The window with the frame that the window manager drew around it.
Result<PhysicalRect> outer_rect(GtkShellWindow& window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
  if (!gdk_window)
    return make_error("window \"" + window.label() + "\" is not realized");
  GdkRectangle frame;
  // Position and size come from the same frame rectangle, so outer_position and outer_size agree
  // with each other.
  gdk_window_get_frame_extents(gdk_window, &frame);
  const int scale = scale_of(window);
  return PhysicalRect{physical_position(frame.x, frame.y, scale),
                      physical_size(frame.width, frame.height, scale)};
}

// Unlike outer_rect this cannot fail: GTK knows a size for a window that is not realized yet. The
// frame is not counted.
PhysicalSize inner_size(GtkShellWindow& window) {
  int width = 0, height = 0;
  gtk_window_get_size(window.gtk_window(), &width, &height);
  return physical_size(width, height, scale_of(window));
}

// A missing monitor is a valid answer and becomes JSON null, not an error.
Json monitor_or_null(GdkMonitor* monitor) {
  return monitor ? to_json(describe_monitor(monitor)) : Json(nullptr);
}

// The left and top edges belong to the monitor, the right and bottom edges do not. With x = 0 and
// a width of 1920, 1919.5 is inside and 1920 is not, so a point on the border of two adjoining
// monitors matches only the right-hand one.
bool contains(const Monitor& monitor, double x, double y) {
  return x >= monitor.position.x && y >= monitor.position.y &&
         x < monitor.position.x + static_cast<double>(monitor.size.width) &&
         y < monitor.position.y + static_cast<double>(monitor.size.height);
}

// Answers "dark" if the application prefers the dark variant or the theme's name ends in a dark
// suffix, otherwise "light". Without settings the answer is "light" too.
std::string theme_of(GtkShellWindow& window) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window.gtk_window()));
  if (!settings)
    return "light";
  gboolean prefers_dark = FALSE;
  gchar* name = nullptr;
  // Each variable's type must match its property, because g_object_get writes through untyped
  // pointers until the closing null. The string it returns is a copy that has to be freed here.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefers_dark, "gtk-theme-name",
               &name, nullptr);
  std::string theme = name ? name : "";
  g_free(name);
  // Lowercasing lets the suffix test accept "-Dark" as well as "-dark". The lambda takes unsigned
  // char because std::tolower is undefined for negative values, which bytes above 127 can be as
  // plain char.
  std::transform(theme.begin(), theme.end(), theme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "Adwaita-dark", "Adwaita:dark": the desktop's dark variant.
  const bool dark = prefers_dark || theme.ends_with("-dark") || theme.ends_with(":dark");
  return dark ? "dark" : "light";
}

Result<Json> cursor_position(GtkShellWindow& window) {
  GdkSeat* seat = gdk_display_get_default_seat(display_of(window));
  // A display may have no seat, and a seat may have no pointer; both end in the same error.
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer)
    return make_error("the display has no pointer");
  int x = 0, y = 0;
  // The unused argument is the screen. The coordinates are relative to the root window, and the
  // scale applied to them is that of the window the command is about.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return to_json(physical_position(x, y, scale_of(window)));
}

// {"value": {"Physical": {...}}} or {"value": {"Logical": {...}}}: the unit names the pixels.
struct Pair {
  double a = 0;
  double b = 0;
  bool physical = false;
};

// Reads the two numbers called `first` and `second` from the "value" argument, together with their
// unit. Each malformed shape gets the same message, which spells out the expected form with the
// names the caller passed.
Result<Pair> pair_arg(const Invocation& invocation, const char* first, const char* second) {
  auto value = invocation.args.find("value");
  const auto bad = [&] {
    return command_error(invocation,
                         std::string("\"value\" must be {\"Physical\"|\"Logical\": {\"") + first +
                             "\": n, \"" + second + "\": n}}");
  };
  // Exactly one member is allowed, so an object that gives both units is refused instead of one
  // being picked silently.
  if (value == invocation.args.end() || !value->is_object() || value->size() != 1)
    return bad();
  const auto& [unit, inner] = *value->items().begin();
  if ((unit != "Physical" && unit != "Logical") || !inner.is_object())
    return bad();
  auto a = inner.find(first);
  auto b = inner.find(second);
  // The types are tested before the values are read, so a string such as "800" gets the usage
  // error without being converted. Extra members beside the two numbers are ignored.
  if (a == inner.end() || b == inner.end() || !a->is_number() || !b->is_number() ||
      !std::isfinite(a->get<double>()) || !std::isfinite(b->get<double>()))
    return bad();
  return Pair{a->get<double>(), b->get<double>(), unit == "Physical"};
}

// The window actions; never granted to web content by default, but real.
Result<Json> act(GtkShellWindow& window, std::string_view command, const Invocation& invocation,
                 bool& known) {
  // Set back to false only when no branch matched. The caller needs this flag because the null
  // returned at the end looks just like the result of a successful action.
  known = true;
  GtkWindow* gtk = window.gtk_window();
  const auto done = [](Status status) -> Result<Json> {
    if (!status)
      return status.error();
    return Json(nullptr);
  };
  if (command == "show")
    return done(window.show());
  if (command == "hide")
    return done(window.hide());
  if (command == "unminimize")
    return done(window.unminimize());
  if (command == "set_focus")
    return done(window.set_focus());
  if (command == "close") {
    // Through the close request, as the window manager's close button goes.
    gtk_window_close(gtk);
    return Json(nullptr);
  }
  if (command == "minimize") {
    // This is a request to the window manager. The answer does not wait for it, so is_minimized
    // may still be false right afterwards.
    gtk_window_iconify(gtk);
    return Json(nullptr);
  }
  if (command == "maximize" || command == "unmaximize" || command == "internal_toggle_maximize" ||
      command == "toggle_maximize") {
    // The same condition as the is_maximizable query, so that the query predicts what this branch
    // does. Both parts must hold: GTK's resizable flag and the window definition.
    const bool can = gtk_window_get_resizable(gtk) && window.definition().maximizable;
    bool maximize = command == "maximize";
    // Both toggle commands aim for the opposite of the present state. For a window that is not
    // maximized and not resizable, `maximize` becomes true and `can` is false: nothing changes,
    // and the answer is still null.
    if (command != "maximize" && command != "unmaximize")
      maximize = !gtk_window_is_maximized(gtk);
    // A window that cannot be maximized is left as it is; unmaximizing is always fine.
    if (maximize && can)
      gtk_window_maximize(gtk);
    if (!maximize)
      gtk_window_unmaximize(gtk);
    return Json(nullptr);
  }
  if (command == "set_title") {
    auto title = bridge::string_arg(invocation, "value");
    if (!title)
      return title.error();
    gtk_window_set_title(gtk, title->c_str());
    return Json(nullptr);
  }
  if (command == "set_size") {
    auto size = pair_arg(invocation, "width", "height");
    if (!size)
      return size.error();
    // GTK resizes in logical units. At scale 2, a Physical width of 1600 is divided to 800, while
    // a Logical 800 is divided by 1 and stays 800.
    const double scale = size->physical ? scale_of(window) : 1;
    const int width = clamp_coordinate(size->a / scale);
    const int height = clamp_coordinate(size->b / scale);
    // Tested after the conversion, because GTK requires a positive size in its own units. A single
    // bad dimension refuses the whole command and leaves the window as it was.
    if (width < 1 || height < 1)
      return command_error(invocation, "the size must be at least 1 by 1");
    gtk_window_resize(gtk, width, height);
    return Json(nullptr);
  }
  if (command == "set_position") {
    auto position = pair_arg(invocation, "x", "y");
    if (!position)
      return position.error();
    // Converted like the size, but with no lower limit: negative coordinates can be valid on a
    // desktop with several monitors.
    const double scale = position->physical ? scale_of(window) : 1;
    return done(
        window.set_outer_position({static_cast<double>(clamp_coordinate(position->a / scale)),
                                   static_cast<double>(clamp_coordinate(position->b / scale))}));
  }
  known = false;
  return Json(nullptr);
}

}  // namespace

// Returns true once the command has been answered, with a result or an error. False leaves reply
// unused and means that the command was not recognized.
bool WindowFamily::handle(App& /*app*/, std::string_view command, const Invocation& invocation,
                          Reply& reply) {
  const auto answer = [&](Result<Json> result) {
    reply_naming_command(reply, invocation, std::move(result));
    return true;
  };

  if (among(command, kUnsupported))
    return answer(command_error(invocation, "not supported on this platform"));
  // Concerns the application as a whole, so it is answered before a target is resolved and pays no
  // attention to "label".
  if (command == "get_all_windows") {
    Json labels = Json::array();
    for (Window* window : app_.windows())
      labels.push_back(window->label());
    return answer(labels);
  }

  // Unknown names leave here, before the target lookup; otherwise a bad label would turn an
  // unknown command into a label error. A new command therefore has to be listed in
  // kWindowCommands as well as handled below or in act.
  if (!among(command, kWindowCommands))
    return false;

  auto target = target_window(app_, invocation);
  if (!target)
    return answer(target.error());
  GtkShellWindow& window = **target;
  GtkWindow* gtk = window.gtk_window();

  // Mobile platforms name the activity or scene a window lives in; desktop windows have none.
  if (command == "activity_name" || command == "scene_identifier")
    return answer(Json(nullptr));
  if (command == "available_monitors") {
    Json monitors = Json::array();
    for (const Monitor& monitor : all_monitors(display_of(window)))
      monitors.push_back(to_json(monitor));
    return answer(monitors);
  }
  if (command == "current_monitor") {
    // An unrealized window is on no monitor yet, and the answer is null.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk));
    return answer(monitor_or_null(
        gdk_window ? gdk_display_get_monitor_at_window(display_of(window), gdk_window) : nullptr));
  }
  if (command == "primary_monitor")
    return answer(monitor_or_null(primary_gdk_monitor(display_of(window))));
  if (command == "monitor_from_point") {
    // The arguments are checked in turn, so if both are missing the error is about x.
    auto x = number_arg(invocation, "x");
    if (!x)
      return answer(x.error());
    auto y = number_arg(invocation, "y");
    if (!y)
      return answer(y.error());
    // The point is compared with the monitors' physical geometry without any scaling. Where
    // monitors overlap, as mirrored ones do, the first in the list wins.
    for (const Monitor& monitor : all_monitors(display_of(window))) {
      if (contains(monitor, *x, *y))
        return answer(to_json(monitor));
    }
    // The point lies outside every monitor, for example in the gap beside a smaller one.
    return answer(Json(nullptr));
  }
  if (command == "cursor_position")
    return answer(cursor_position(window));
  if (command == "inner_position") {
    auto position = inner_position(window);
    if (!position)
      return answer(position.error());
    return answer(to_json(*position));
  }
  if (command == "outer_position" || command == "outer_size") {
    auto rect = outer_rect(window);
    if (!rect)
      return answer(rect.error());
    return answer(command == "outer_size" ? to_json(rect->size) : to_json(rect->position));
  }
  if (command == "inner_size")
    return answer(to_json(inner_size(window)));
  // The scale is an int here; the cast makes it a floating-point JSON number.
  if (command == "scale_factor")
    return answer(Json(static_cast<double>(scale_of(window))));
  if (command == "title") {
    // GTK returns null for a window without a title, which is reported as an empty string.
    const char* title = gtk_window_get_title(gtk);
    return answer(Json(title ? title : ""));
  }
  if (command == "theme")
    return answer(Json(theme_of(window)));
  if (command == "is_always_on_top") {
    // The window manager reports the state of shown windows only; a hidden one keeps its own.
    return answer(Json(is_mapped(window) ? has_state(window, GDK_WINDOW_STATE_ABOVE)
                                         : window.definition().always_on_top));
  }
  // gboolean is an int, so the comparison here and in the queries below turns it into a bool;
  // without it the JSON would hold 1 or 0 in place of true or false.
  if (command == "is_closable")
    return answer(Json(gtk_window_get_deletable(gtk) != FALSE));
  if (command == "is_decorated")
    return answer(Json(gtk_window_get_decorated(gtk) != FALSE));
  if (command == "is_enabled")
    return answer(Json(gtk_widget_get_sensitive(GTK_WIDGET(gtk)) != FALSE));
  if (command == "is_focused")
    return answer(Json(gtk_window_is_active(gtk) != FALSE));
  if (command == "is_fullscreen")
    return answer(Json(has_state(window, GDK_WINDOW_STATE_FULLSCREEN)));
  if (command == "is_maximizable") {
    return answer(Json(gtk_window_get_resizable(gtk) && window.definition().maximizable));
  }
  if (command == "is_maximized")
    return answer(Json(gtk_window_is_maximized(gtk) != FALSE));
  // Comes from the window's definition alone; GTK is not asked.
  if (command == "is_minimizable")
    return answer(Json(window.definition().minimizable));
  if (command == "is_minimized")
    return answer(Json(has_state(window, GDK_WINDOW_STATE_ICONIFIED)));
  if (command == "is_resizable")
    return answer(Json(gtk_window_get_resizable(gtk) != FALSE));
  // This is the widget's visible flag, so a minimized window still counts as visible.
  if (command == "is_visible")
    return answer(Json(gtk_widget_get_visible(GTK_WIDGET(gtk)) != FALSE));

  // The queries have all returned by now, and act tries the remaining names.
  bool known = false;
  auto acted = act(window, command, invocation, known);
  // Reached by a name that is listed in kWindowCommands but handled neither above nor in act;
  // reply is still unused.
  if (!known)
    return false;
  return answer(std::move(acted));
}

}  // namespace platform::gtk
