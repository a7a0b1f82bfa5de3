/*
 * Fills a command table in its constructor: each entry ties a command name to a lambda that
 * answers with JSON or an error. on_window puts the lookup of the target window in front of a
 * handler, and on_fact builds on it for plain boolean facts. Queries read the window's facts, its
 * placement or the backend's monitors; actions go through apply or the window's own methods.
 * component() builds an instance without a shell just to read the names from the table, so the
 * constructor must not touch the shell outside the lambdas.
 */
#include "platform/core/families/window_family.h"

#include <cmath>
#include <string>

#include "platform/core/coordinates.h"
#include "platform/core/families/common.h"
#include "platform/core/shell/shell.h"

namespace platform::families {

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

// Left and top edges belong to the monitor, right and bottom ones do not, so side by side monitors
// never both claim a point. With one at x 0 and width 1920, x 1919.5 is inside and x 1920 belongs
// to a neighbour that starts there.
bool contains(const Monitor& monitor, double x, double y) {
  // The size is cast to double before the sum: adding an unsigned width to a negative int32_t
  // position would wrap around.
  return x >= monitor.position.x && y >= monitor.position.y &&
         x < monitor.position.x + static_cast<double>(monitor.size.width) &&
         y < monitor.position.y + static_cast<double>(monitor.size.height);
}

// {"value": {"Physical": {...}}} or {"value": {"Logical": {...}}}: the unit names the pixels.
struct Pair {
  // The two numbers in the order the caller named them: width or x here, height or y in b.
  double a = 0;
  double b = 0;
  // When true, the caller still has to divide both numbers by the window's scale factor.
  bool physical = false;
};

// Reads the "value" argument for set_size and set_position, which differ just in the two member
// names. With "width" and "height", {"Physical": {"width": 800, "height": 600}} gives a = 800, b =
// 600 and physical = true. Members of the inner object other than those two are ignored.
Result<Pair> pair_arg(const bridge::Args& args, const char* first, const char* second) {
  const Json* value = args.find("value");
  // A lambda, so that the message is put together only when a check fails.
  const auto bad = [&] {
    return args.error(std::string("\"value\" must be {\"Physical\"|\"Logical\": {\"") + first +
                      "\": n, \"" + second + "\": n}}");
  };
  // Exactly one member is required: with none, begin() below could not be read, and with two the
  // unit would be ambiguous.
  if (!value || !value->is_object() || value->size() != 1)
    return bad();
  // Not a binding to *items().begin(): that refers to a proxy that is gone by the next line.
  const auto member = value->begin();
  const std::string& unit = member.key();
  const Json& inner = member.value();
  if ((unit != "Physical" && unit != "Logical") || !inner.is_object())
    return bad();
  auto a = inner.find(first);
  auto b = inner.find(second);
  // The order of the tests matters: a missing member is ruled out before it is dereferenced, and
  // the type is checked before the number is read.
  if (a == inner.end() || b == inner.end() || !a->is_number() || !b->is_number() ||
      !std::isfinite(a->get<double>()) || !std::isfinite(b->get<double>()))
    return bad();
  return Pair{a->get<double>(), b->get<double>(), unit == "Physical"};
}

// Both must hold: being resizable is the window's present state, while the other flag comes from
// its definition.
bool maximizable(NativeWindow& window, const WindowFacts& facts) {
  return facts.resizable && window.definition().maximizable;
}

// maximize, unmaximize and the two toggles. A window that cannot be maximized is left as it
// is; unmaximizing is always fine.
CommandResult change_maximized(NativeWindow& window, std::string_view command) {
  // One snapshot serves both the toggle and the check below, so the two cannot disagree about the
  // state.
  const WindowFacts facts = window.facts();
  bool maximize = command == "maximize";
  // Every name but the two explicit ones is a toggle and asks for the opposite of the present
  // state: a maximized window gives false and takes the second branch below.
  if (command != "maximize" && command != "unmaximize")
    maximize = !facts.maximized;
  if (maximize && maximizable(window, facts))
    (void)window.apply(change::Maximize{true});
  if (!maximize)
    (void)window.apply(change::Maximize{false});
  // The answer is null even when the window was left alone, so the caller learns the outcome from
  // is_maximized.
  return Json(nullptr);
}

}  // namespace

// Wraps a handler so that it runs only once its target window is found; otherwise the caller gets
// the lookup's error. The lookup is made anew for each call, because the label may differ every
// time.
void WindowFamily::on_window(std::string_view name, WindowHandler handler) {
  // The handler is moved into the lambda because the table entry is used long after this call
  // returns. The lambda also holds this, so the family has to stay in place while its entries can
  // run.
  on(name, [this, handler = std::move(handler)](const bridge::Args& args) -> CommandResult {
    auto target = target_window(*shell_, args);
    if (!target)
      return target.error();
    return handler(**target, args);
  });
}

// Takes a pointer to a member, so one lambda serves all the boolean queries; the facts are fetched
// again on every call.
void WindowFamily::on_fact(std::string_view name, bool WindowFacts::*fact) {
  on_window(name, [fact](NativeWindow& window, const bridge::Args&) -> CommandResult {
    return Json(window.facts().*fact);
  });
}

WindowFamily::WindowFamily(Shell* shell) : shell_(shell) {
  unsupported(kUnsupported);
  // Registered with on instead of on_window: it is about no single window, so no target is looked
  // up.
  on("get_all_windows", [this](const bridge::Args&) -> CommandResult {
    Json labels = Json::array();
    for (Window* window : shell_->windows())
      labels.push_back(window->label());
    return labels;
  });

  // Mobile platforms name the activity or scene a window lives in; desktop windows have none.
  for (std::string_view none : {"activity_name", "scene_identifier"})
    on_window(none, [](NativeWindow&, const bridge::Args&) -> CommandResult { return Json(); });

  // The window goes unused, but going through on_window still means that a target that cannot be
  // found fails the command.
  on_window("available_monitors", [this](NativeWindow&, const bridge::Args&) -> CommandResult {
    Json monitors = Json::array();
    for (const Monitor& monitor : shell_->backend().monitors())
      monitors.push_back(to_json(monitor));
    return monitors;
  });
  // A placement that cannot be read gives null here, while the position and size queries below
  // pass its error on.
  on_window("current_monitor", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    auto placement = window.placement();
    return placement ? to_json(placement->current_monitor) : Json(nullptr);
  });
  on_window("primary_monitor", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    auto monitor = window.primary_monitor();
    if (!monitor)
      return monitor.error();
    return to_json(*monitor);
  });
  // The point is compared with the monitors' positions and sizes as they are, without any scaling.
  on_window("monitor_from_point", [this](NativeWindow&, const bridge::Args& args) -> CommandResult {
    auto x = args.number("x");
    if (!x)
      return x.error();
    auto y = args.number("y");
    if (!y)
      return y.error();
    // The first match wins, so where monitors overlap the backend's order decides.
    for (const Monitor& monitor : shell_->backend().monitors())
      if (contains(monitor, *x, *y))
        return to_json(monitor);
    // A point outside every monitor is a valid question with the answer null, not an error.
    return Json(nullptr);
  });
  on_window("cursor_position", [this](NativeWindow&, const bridge::Args&) -> CommandResult {
    auto position = shell_->backend().cursor_position();
    if (!position)
      return position.error();
    return to_json(*position);
  });
  on_window("inner_position", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    auto placement = window.placement();
    if (!placement)
      return placement.error();
    return to_json(placement->inner_position);
  });
  on_window("outer_position", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    auto placement = window.placement();
    if (!placement)
      return placement.error();
    return to_json(placement->outer.position);
  });
  on_window("outer_size", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    auto placement = window.placement();
    if (!placement)
      return placement.error();
    return to_json(placement->outer.size);
  });
  // The inner size comes from the facts and has no error to pass on, unlike the outer size, which
  // needs the placement.
  on_window("inner_size", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    return to_json(window.facts().inner_size);
  });
  on_window("scale_factor", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    return Json(window.facts().scale_factor);
  });
  on_window("title", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    return Json(window.facts().title);
  });
  on_window("theme", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    return Json(window.facts().theme);
  });
  on_fact("is_always_on_top", &WindowFacts::always_on_top);
  on_fact("is_closable", &WindowFacts::closable);
  on_fact("is_decorated", &WindowFacts::decorated);
  on_fact("is_enabled", &WindowFacts::enabled);
  on_fact("is_focused", &WindowFacts::focused);
  on_fact("is_fullscreen", &WindowFacts::fullscreen);
  on_fact("is_maximized", &WindowFacts::maximized);
  on_fact("is_minimized", &WindowFacts::minimized);
  on_fact("is_resizable", &WindowFacts::resizable);
  on_fact("is_visible", &WindowFacts::visible);
  // Uses the same rule as change_maximized, so the answer tells whether "maximize" would be
  // attempted.
  on_window("is_maximizable", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    return Json(maximizable(window, window.facts()));
  });
  // Taken from the definition alone; whether the window is resizable plays no part.
  on_window("is_minimizable", [](NativeWindow& window, const bridge::Args&) -> CommandResult {
    return Json(window.definition().minimizable);
  });

  // The window actions; never granted to web content by default, but real.
  on_window("show", [](NativeWindow& w, const bridge::Args&) { return done(w.show()); });
  on_window("hide", [](NativeWindow& w, const bridge::Args&) { return done(w.hide()); });
  on_window("unminimize",
            [](NativeWindow& w, const bridge::Args&) { return done(w.unminimize()); });
  on_window("set_focus", [](NativeWindow& w, const bridge::Args&) { return done(w.set_focus()); });
  // The result of apply is dropped, here and in the actions below that answer null: null means the
  // change was passed on, not that it has taken effect.
  on_window("close", [](NativeWindow& w, const bridge::Args&) -> CommandResult {
    (void)w.apply(change::Close{});
    return Json(nullptr);
  });
  on_window("minimize", [](NativeWindow& w, const bridge::Args&) -> CommandResult {
    (void)w.apply(change::Minimize{});
    return Json(nullptr);
  });
  for (std::string_view name :
       {"maximize", "unmaximize", "internal_toggle_maximize", "toggle_maximize"}) {
    // Capturing the string_view by value is enough, since it points to a string literal that lives
    // as long as the program.
    on_window(name,
              [name](NativeWindow& w, const bridge::Args&) { return change_maximized(w, name); });
  }
  on_window("set_title", [](NativeWindow& w, const bridge::Args& args) -> CommandResult {
    auto title = args.string("value");
    if (!title)
      return title.error();
    (void)w.apply(change::Title{*title});
    return Json(nullptr);
  });
  // The window is sized in logical pixels, so a physical size is divided by the scale factor
  // first: 1600 by 1200 at a scale of 2 becomes 800 by 600.
  on_window("set_size", [](NativeWindow& w, const bridge::Args& args) -> CommandResult {
    auto size = pair_arg(args, "width", "height");
    if (!size)
      return size.error();
    const double scale = size->physical ? w.facts().scale_factor : 1;
    const int width = clamp_coordinate(size->a / scale);
    const int height = clamp_coordinate(size->b / scale);
    // Checked after the division, because a physical size of 1 or more can fall below one logical
    // pixel.
    if (width < 1 || height < 1)
      return args.error("the size must be at least 1 by 1");
    (void)w.apply(change::InnerSize{{static_cast<double>(width), static_cast<double>(height)}});
    return Json(nullptr);
  });
  // Converts like set_size, but without a lower limit, since a position may be zero or negative.
  // Unlike set_size it reports the window's own result through done.
  on_window("set_position", [](NativeWindow& w, const bridge::Args& args) -> CommandResult {
    auto position = pair_arg(args, "x", "y");
    if (!position)
      return position.error();
    const double scale = position->physical ? w.facts().scale_factor : 1;
    return done(w.set_outer_position({static_cast<double>(clamp_coordinate(position->a / scale)),
                                      static_cast<double>(clamp_coordinate(position->b / scale))}));
  });
}

// The granted names are a list of their own, apart from the registrations in the constructor: a
// new query is not granted by default until its name is added here too.
access::ComponentDescription WindowFamily::component() {
  // The queries, and the one action a title bar offers as well; no other action.
  access::DefaultSet granted{
      false,
      {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
       "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
       "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
       "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
       "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
       "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
       "scale_factor",       "scene_identifier",   "theme",           "title"},
      {}};
  // The null shell is enough because only the names are read; none of this temporary's handlers is
  // ever run.
  return {"core:window", WindowFamily(nullptr).commands(), std::move(granted), {}};
}

}  // namespace platform::families
