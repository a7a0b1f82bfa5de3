/*
 * Helpers the command families share: reading typed arguments, finding the window a command is
 * meant for, wording errors and describing geometry as JSON. The optional readers keep three
 * outcomes apart: an error for a wrong type, an empty optional for an absent or null argument, and
 * the value. Callers must check the Result first and the optional inside it second.
 */
#include "platform/gtk/families/common.h"

#include <algorithm>
#include <cmath>

#include "platform/gtk/gtk_application.h"
#include "platform/gtk/gtk_window.h"

namespace platform::gtk {

namespace {

// An explicit null is treated like a missing argument. The pointer leads into invocation.args and
// is good only while the invocation lives unchanged.
const Json* find_arg(const Invocation& invocation, std::string_view name) {
  auto it = invocation.args.find(name);
  if (it == invocation.args.end() || it->is_null())
    return nullptr;
  return &*it;
}

Error arg_error(const Invocation& invocation, std::string_view name, std::string_view what) {
  return command_error(invocation, "\"" + std::string(name) + "\" " + std::string(what));
}

// Without a "label" argument the command applies to the caller's own window or web view. A label
// that is given but unknown is an error and does not fall back to the caller. kind only words the
// message.
Result<GtkShellWindow*> find_labelled(GtkApplicationImpl& app, const Invocation& invocation,
                                      std::string_view default_label, std::string_view kind) {
  auto label = optional_string(invocation, "label");
  if (!label)
    return label.error();
  const std::string wanted = label->value_or(std::string(default_label));
  // Every window of this back-end is a GtkShellWindow with one web view of the same label.
  if (auto* window = static_cast<GtkShellWindow*>(app.get_window(wanted)))
    return window;
  return command_error(invocation, "no " + std::string(kind) + " labelled \"" + wanted + "\"");
}

}  // namespace

Error command_error(const Invocation& invocation, std::string_view message) {
  return make_error(invocation.command + ": " + std::string(message));
}

// The prefix is added only where it is missing, so an error already made by command_error is not
// named twice. For the command "exit", "exit: bad code" passes as it is, while "bad code" becomes
// "exit: bad code".
void reply_naming_command(Reply& reply, const Invocation& invocation, Result<Json> result) {
  if (!result && !result.error().message.starts_with(invocation.command)) {
    reply(command_error(invocation, result.error().message));
  } else {
    reply(std::move(result));
  }
}

Result<GtkShellWindow*> target_window(GtkApplicationImpl& app, const Invocation& invocation) {
  return find_labelled(app, invocation, invocation.caller.window_label, "window");
}

Result<GtkShellWindow*> target_webview(GtkApplicationImpl& app, const Invocation& invocation) {
  return find_labelled(app, invocation, invocation.caller.webview_label, "web view");
}

Result<std::optional<bool>> optional_bool(const Invocation& invocation, std::string_view name) {
  const Json* value = find_arg(invocation, name);
  if (!value)
    return std::optional<bool>{};
  if (!value->is_boolean())
    return arg_error(invocation, name, "is not a boolean");
  return std::optional<bool>{value->get<bool>()};
}

Result<std::optional<double>> optional_number(const Invocation& invocation, std::string_view name) {
  const Json* value = find_arg(invocation, name);
  if (!value)
    return std::optional<double>{};
  // Infinity and NaN are refused here, so callers can compare and round the number without testing
  // for them.
  if (!value->is_number() || !std::isfinite(value->get<double>()))
    return arg_error(invocation, name, "is not a finite number");
  return std::optional<double>{value->get<double>()};
}

Result<std::optional<std::string>> optional_string(const Invocation& invocation,
                                                   std::string_view name) {
  const Json* value = find_arg(invocation, name);
  if (!value)
    return std::optional<std::string>{};
  if (!value->is_string())
    return arg_error(invocation, name, "is not a string");
  return std::optional<std::string>{value->get<std::string>()};
}

// For arguments a command cannot do without: absent and null, which optional_number lets through
// as empty, become an error.
Result<double> number_arg(const Invocation& invocation, std::string_view name) {
  auto value = optional_number(invocation, name);
  if (!value)
    return value.error();
  if (!*value)
    return arg_error(invocation, name, "is missing");
  return **value;
}

Json to_json(PhysicalSize size) {
  return Json{{"width", size.width}, {"height", size.height}};
}

Json to_json(PhysicalPosition position) {
  return Json{{"x", position.x}, {"y", position.y}};
}

Json to_json(const Monitor& monitor) {
  return Json{
      {"name", monitor.name ? Json(*monitor.name) : Json(nullptr)},
      {"size", to_json(monitor.size)},
      {"position", to_json(monitor.position)},
      {"workArea", Json{{"position", to_json(monitor.work_area.position)},
                        {"size", to_json(monitor.work_area.size)}}},
      {"scaleFactor", monitor.scale_factor},
  };
}

// Never below 1, so sizes multiplied by it do not collapse to zero.
int widget_scale(GtkWidget* widget) {
  return std::max(1, gtk_widget_get_scale_factor(widget));
}

// Turns GTK's logical units into device pixels: (100, -20) at scale 2 is (200, -40). Negative
// coordinates are kept.
PhysicalPosition physical_position(int x, int y, int scale) {
  return {x * scale, y * scale};
}

// Negative lengths become 0 before the cast to unsigned, where -1 would turn into 4294967295. 400
// by 300 at scale 2 gives 800 by 600.
PhysicalSize physical_size(int width, int height, int scale) {
  return {static_cast<uint32_t>(std::max(0, width) * scale),
          static_cast<uint32_t>(std::max(0, height) * scale)};
}

}  // namespace platform::gtk
