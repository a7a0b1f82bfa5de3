/*
 * Answers page commands that query or change a window, all declared in one constexpr table.
 * on_window finds the target window and passes it with the host to a small handler, many of which
 * are stamped out from templates for a fact, an action or a maximize mode. Sizes and positions
 * arrive tagged as physical or logical pixels and are converted to logical ones with the window's
 * scale factor before they are applied. Some actions report the window's status to the page, while
 * others answer null whatever the outcome. The permission description is drawn from the same table
 * as the dispatch.
 */
#include "platform/core/plugins/window_plugin.h"

#include <cmath>
#include <string>

#include "platform/core/bridge/commands.h"
#include "platform/core/coordinates.h"
#include "platform/core/plugins/common.h"

namespace platform::plugins {

namespace {

// The left and top edges are inside, the right and bottom ones are not, so side-by-side monitors
// never both claim a point. With one monitor at x 0 and width 1920, x = 1919.5 is on it and x =
// 1920 belongs to its neighbour.
bool contains(const Monitor& monitor, double x, double y) {
  return x >= monitor.position.x && y >= monitor.position.y &&
         x < monitor.position.x + static_cast<double>(monitor.size.width) &&
         y < monitor.position.y + static_cast<double>(monitor.size.height);
}

// {"value": {"Physical": {...}}} or {"value": {"Logical": {...}}}: the unit names the pixels.
struct Pair {
  // The two numbers in the order pair_arg was asked for them: width and height for a size, x and y
  // for a position.
  double a = 0;
  double b = 0;
  bool physical = false;
};

// Checks the shape from the outside in and gives the same error for every mismatch. Asked for
// "width" and "height", {"Physical": {"width": 800, "height": 600}} gives {800, 600, true}.
// Further members beside the two numbers are ignored.
Result<Pair> pair_arg(const bridge::Args& args, const char* first, const char* second) {
  const Json* value = args.find("value");
  const auto bad = [&] {
    return args.error(std::string("\"value\" must be {\"Physical\"|\"Logical\": {\"") + first +
                      "\": n, \"" + second + "\": n}}");
  };
  // Exactly one member is required: with none, begin() below would have nothing to refer to, and
  // with both units it would be unclear which one counts.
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
  // The order matters: the end() tests must come before the iterators are followed, and the type
  // tests before the values are read as doubles. Infinities and NaN are refused so that the
  // scaling and clamping start from finite numbers.
  if (a == inner.end() || b == inner.end() || !a->is_number() || !b->is_number() ||
      !std::isfinite(a->get<double>()) || !std::isfinite(b->get<double>()))
    return bad();
  return Pair{a->get<double>(), b->get<double>(), unit == "Physical"};
}

// Needs both the window's present resizable state and the flag in its definition. The caller
// passes the facts it already has, so that its decision rests on a single snapshot.
bool maximizable(NativeWindow& window, const WindowFacts& facts) {
  return facts.resizable && window.definition().maximizable;
}

// maximize, unmaximize and the two toggles. A window that cannot be maximized is left as it
// is; unmaximizing is always fine.
enum class Maximized { yes, no, toggled };

// The mode is a template argument, so each of the three gives a plain function that fits
// on_window.
template <Maximized wanted>
CommandResult change_maximized(OneWindow& target, const bridge::Args&) {
  NativeWindow& window = target.window;
  const WindowFacts facts = window.facts();
  // Reduces the three modes to one direction. For a toggle, a maximized window gives false and
  // goes to the unmaximize branch; a window that is not maximized gives true and must still pass
  // maximizable().
  const bool maximize = wanted == Maximized::toggled ? !facts.maximized : wanted == Maximized::yes;
  if (maximize && maximizable(window, facts))
    (void)window.apply(change::Maximize{true});
  if (!maximize)
    (void)window.apply(change::Maximize{false});
  // The answer is null even when the window was left alone; a page that needs to know can ask
  // is_maximized.
  return Json(nullptr);
}

// A yes-or-no fact of the window.
template <bool WindowFacts::*fact>
CommandResult window_fact(OneWindow& target, const bridge::Args&) {
  // The member pointer is fixed at compile time, so one template serves every boolean fact. Facts
  // are read anew on each call.
  return Json(target.window.facts().*fact);
}

// Mobile platforms name the activity or scene a window lives in; desktop windows have none.
CommandResult no_scene(OneWindow&, const bridge::Args&) {
  // Null rather than an error, so that code shared with mobile platforms can ask without failing.
  return Json();
}

template <Status (Window::*action)()>
CommandResult window_action(OneWindow& target, const bridge::Args&) {
  // Unlike minimize or close below, the action's status is handed to done() and so takes part in
  // the answer.
  return done((target.window.*action)());
}

constexpr auto kQuery = bridge::Grant::by_default;

using WindowHandler = CommandResult (*)(OneWindow&, const bridge::Args&);

// A command about the window named by the optional "label", else the calling window.
template <WindowHandler handler>
CommandResult on_window(WindowPlugin& plugin, const bridge::Args& args) {
  // The label is resolved even for commands that only ask the host, such as cursor_position, so an
  // unknown label fails those too.
  auto window = target_window(plugin.host(), args);
  if (!window)
    return window.error();
  // Lives only for this call, so a handler must not keep a reference to it.
  OneWindow target{plugin.host(), **window};
  return handler(target, args);
}

// Every command but get_all_windows is about one window, found before the command runs. The
// queries are granted by default, and the one action a title bar offers as well
// (internal_toggle_maximize); the other actions are real, but granted only on request. The rest
// are actions that other platforms have and this one does not carry out.
constexpr bridge::Command<WindowPlugin> kCommands[] = {
    {"get_all_windows",
     [](WindowPlugin& plugin, const bridge::Args&) -> CommandResult {
       // Plain label strings, where get_all_webviews answers objects.
       Json labels = Json::array();
       for (NativeWindow* window : plugin.host().windows())
         labels.push_back(window->label());
       return labels;
     },
     kQuery},
    {"activity_name", on_window<no_scene>, kQuery},
    {"scene_identifier", on_window<no_scene>, kQuery},
    {"available_monitors", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       Json monitors = Json::array();
       // The list comes from the host and is the same whichever window is named.
       for (const Monitor& monitor : target.host.monitors())
         monitors.push_back(to_json(monitor));
       return monitors;
     }>,
     kQuery},
    {"current_monitor", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       auto placement = target.window.placement();
       // A placement that cannot be read answers null here, while the position and outer size
       // queries below turn it into an error.
       return placement ? to_json(placement->current_monitor) : Json(nullptr);
     }>,
     kQuery},
    {"primary_monitor", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       auto monitor = target.window.primary_monitor();
       if (!monitor)
         return monitor.error();
       return to_json(*monitor);
     }>,
     kQuery},
    {"monitor_from_point",
     on_window<[](OneWindow& target, const bridge::Args& args) -> CommandResult {
       auto x = args.number("x");
       if (!x)
         return x.error();
       auto y = args.number("y");
       if (!y)
         return y.error();
       // The first match in the host's order wins. A point on no monitor, for instance in a gap
       // between two of different heights, answers null and is not an error.
       for (const Monitor& monitor : target.host.monitors())
         if (contains(monitor, *x, *y))
           return to_json(monitor);
       return Json(nullptr);
     }>,
     kQuery},
    {"cursor_position", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       auto position = target.host.cursor_position();
       if (!position)
         return position.error();
       return to_json(*position);
     }>,
     kQuery},
    {"inner_position", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       auto placement = target.window.placement();
       // The placement can fail to be read, so the error is passed on instead of a made-up
       // position.
       if (!placement)
         return placement.error();
       return to_json(placement->inner_position);
     }>,
     kQuery},
    {"outer_position", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       auto placement = target.window.placement();
       if (!placement)
         return placement.error();
       return to_json(placement->outer.position);
     }>,
     kQuery},
    {"outer_size", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       auto placement = target.window.placement();
       if (!placement)
         return placement.error();
       return to_json(placement->outer.size);
     }>,
     kQuery},
    {"inner_size", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       // Comes from the facts, which carry no error, unlike outer_size, which needs a placement.
       return to_json(target.window.facts().inner_size);
     }>,
     kQuery},
    {"scale_factor", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       // The same factor that set_size and set_position divide physical values by.
       return Json(target.window.facts().scale_factor);
     }>,
     kQuery},
    {"title", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       return Json(target.window.facts().title);
     }>,
     kQuery},
    {"theme", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       return Json(target.window.facts().theme);
     }>,
     kQuery},
    {"is_always_on_top", on_window<window_fact<&WindowFacts::always_on_top>>, kQuery},
    {"is_closable", on_window<window_fact<&WindowFacts::closable>>, kQuery},
    {"is_decorated", on_window<window_fact<&WindowFacts::decorated>>, kQuery},
    {"is_enabled", on_window<window_fact<&WindowFacts::enabled>>, kQuery},
    {"is_focused", on_window<window_fact<&WindowFacts::focused>>, kQuery},
    {"is_fullscreen", on_window<window_fact<&WindowFacts::fullscreen>>, kQuery},
    {"is_maximized", on_window<window_fact<&WindowFacts::maximized>>, kQuery},
    {"is_minimized", on_window<window_fact<&WindowFacts::minimized>>, kQuery},
    {"is_resizable", on_window<window_fact<&WindowFacts::resizable>>, kQuery},
    {"is_visible", on_window<window_fact<&WindowFacts::visible>>, kQuery},
    {"is_maximizable", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       // Uses the rule that maximize itself applies, so the answer matches what that command would
       // do.
       return Json(maximizable(target.window, target.window.facts()));
     }>,
     kQuery},
    {"is_minimizable", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       // Read from the definition and not from the facts, so it does not depend on the window's
       // present state.
       return Json(target.window.definition().minimizable);
     }>,
     kQuery},
    {"internal_toggle_maximize", on_window<change_maximized<Maximized::toggled>>, kQuery},

    {"show", on_window<window_action<&Window::show>>},
    {"hide", on_window<window_action<&Window::hide>>},
    {"unminimize", on_window<window_action<&Window::unminimize>>},
    {"set_focus", on_window<window_action<&Window::set_focus>>},
    {"close", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       (void)target.window.apply(change::Close{});
       // The page gets null whatever status the close returned.
       return Json(nullptr);
     }>},
    {"minimize", on_window<[](OneWindow& target, const bridge::Args&) -> CommandResult {
       (void)target.window.apply(change::Minimize{});
       return Json(nullptr);
     }>},
    {"maximize", on_window<change_maximized<Maximized::yes>>},
    {"unmaximize", on_window<change_maximized<Maximized::no>>},
    {"toggle_maximize", on_window<change_maximized<Maximized::toggled>>},
    {"set_title", on_window<[](OneWindow& target, const bridge::Args& args) -> CommandResult {
       auto title = args.string("value");
       // A missing or unusable title is reported before the window is touched.
       if (!title)
         return title.error();
       (void)target.window.apply(change::Title{*title});
       return Json(nullptr);
     }>},
    {"set_size", on_window<[](OneWindow& target, const bridge::Args& args) -> CommandResult {
       auto size = pair_arg(args, "width", "height");
       if (!size)
         return size.error();
       NativeWindow& w = target.window;
       // Only physical sizes need the factor; logical ones are divided by 1. At a scale of 1.5, a
       // physical 1500 by 900 becomes 1000 by 600.
       const double scale = size->physical ? w.facts().scale_factor : 1;
       const int width = clamp_coordinate(size->a / scale);
       const int height = clamp_coordinate(size->b / scale);
       // Tested after conversion and clamping, on the whole numbers that will be applied, so zero
       // and negative sizes never reach the window.
       if (width < 1 || height < 1)
         return args.error("the size must be at least 1 by 1");
       (void)w.apply(change::InnerSize{{static_cast<double>(width), static_cast<double>(height)}});
       return Json(nullptr);
     }>},
    {"set_position", on_window<[](OneWindow& target, const bridge::Args& args) -> CommandResult {
       auto position = pair_arg(args, "x", "y");
       if (!position)
         return position.error();
       NativeWindow& w = target.window;
       // Converted as in set_size: at a scale of 1.5, a physical (-300, 150) becomes (-200, 100).
       const double scale = position->physical ? w.facts().scale_factor : 1;
       // There is no lower limit as there is for sizes, because a monitor left of or above the
       // origin has negative coordinates. The status goes to done(), so this command can report a
       // failed move where set_size answers null.
       return done(
           w.set_outer_position({static_cast<double>(clamp_coordinate(position->a / scale)),
                                 static_cast<double>(clamp_coordinate(position->b / scale))}));
     }>},
    bridge::unsupported<WindowPlugin>("create"),
    bridge::unsupported<WindowPlugin>("center"),
    bridge::unsupported<WindowPlugin>("destroy"),
    bridge::unsupported<WindowPlugin>("request_user_attention"),
    bridge::unsupported<WindowPlugin>("set_always_on_bottom"),
    bridge::unsupported<WindowPlugin>("set_always_on_top"),
    bridge::unsupported<WindowPlugin>("set_background_color"),
    bridge::unsupported<WindowPlugin>("set_badge_count"),
    bridge::unsupported<WindowPlugin>("set_badge_label"),
    bridge::unsupported<WindowPlugin>("set_closable"),
    bridge::unsupported<WindowPlugin>("set_content_protected"),
    bridge::unsupported<WindowPlugin>("set_cursor_grab"),
    bridge::unsupported<WindowPlugin>("set_cursor_icon"),
    bridge::unsupported<WindowPlugin>("set_cursor_position"),
    bridge::unsupported<WindowPlugin>("set_cursor_visible"),
    bridge::unsupported<WindowPlugin>("set_decorations"),
    bridge::unsupported<WindowPlugin>("set_effects"),
    bridge::unsupported<WindowPlugin>("set_enabled"),
    bridge::unsupported<WindowPlugin>("set_focusable"),
    bridge::unsupported<WindowPlugin>("set_fullscreen"),
    bridge::unsupported<WindowPlugin>("set_icon"),
    bridge::unsupported<WindowPlugin>("set_ignore_cursor_events"),
    bridge::unsupported<WindowPlugin>("set_max_size"),
    bridge::unsupported<WindowPlugin>("set_maximizable"),
    bridge::unsupported<WindowPlugin>("set_min_size"),
    bridge::unsupported<WindowPlugin>("set_minimizable"),
    bridge::unsupported<WindowPlugin>("set_overlay_icon"),
    bridge::unsupported<WindowPlugin>("set_progress_bar"),
    bridge::unsupported<WindowPlugin>("set_resizable"),
    bridge::unsupported<WindowPlugin>("set_shadow"),
    bridge::unsupported<WindowPlugin>("set_simple_fullscreen"),
    bridge::unsupported<WindowPlugin>("set_size_constraints"),
    bridge::unsupported<WindowPlugin>("set_skip_taskbar"),
    bridge::unsupported<WindowPlugin>("set_theme"),
    bridge::unsupported<WindowPlugin>("set_title_bar_style"),
    bridge::unsupported<WindowPlugin>("set_visible_on_all_workspaces"),
    bridge::unsupported<WindowPlugin>("start_dragging"),
    bridge::unsupported<WindowPlugin>("start_resize_dragging"),
};

}  // namespace

bool WindowPlugin::handle_command(App& app, std::string_view command, const Invocation& invocation,
                                  Reply& reply) {
  // The table is searched by the bare command name; the plug-in, app and reply are passed along
  // for whichever handler is found.
  return bridge::dispatch(kCommands, *this, app, command, invocation, reply,
                          bridge::ErrorNames::command_first);
}

access::PluginDescription WindowPlugin::description() {
  // Actions without kQuery appear in the full list but not in the default set, so they need an
  // explicit grant. A new table entry is picked up here without further changes.
  auto commands = bridge::declared(kCommands);
  return {"core:window", commands.commands, access::DefaultSet{false, commands.by_default, {}}, {}};
}

}  // namespace platform::plugins
