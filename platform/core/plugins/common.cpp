/*
 * Turns a call's arguments into the window it is about, and geometry and outcomes into JSON
 * answers. Both lookups go through one helper and differ only in which of the caller's labels they
 * fall back on and in the noun of the error. The JSON overloads build on each other: a monitor is
 * made from its sizes and positions, an optional monitor from the plain one.
 */
#include "platform/core/plugins/common.h"

namespace platform::plugins {

namespace {

Result<NativeWindow*> find_labelled(Host& host, const bridge::Args& args,
                                    const std::string& default_label, std::string_view kind) {
  auto label = args.optional_string("label");
  if (!label)
    return label.error();
  // Two layers: the Result fails for a bad argument, while the optional inside it is empty when
  // none was given. A call without a label from the window "main" looks up "main".
  const std::string wanted = label->value_or(default_label);
  // Every window has one web view of the same label.
  if (NativeWindow* window = host.window(wanted))
    return window;
  return args.error("no " + std::string(kind) + " labelled \"" + wanted + "\"");
}

}  // namespace

Result<NativeWindow*> target_window(Host& host, const bridge::Args& args) {
  return find_labelled(host, args, args.invocation().caller.window_label, "window");
}

Result<NativeWindow*> target_webview(Host& host, const bridge::Args& args) {
  return find_labelled(host, args, args.invocation().caller.webview_label, "web view");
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

Json to_json(const std::optional<Monitor>& monitor) {
  return monitor ? to_json(*monitor) : Json(nullptr);
}

CommandResult done(const Status& status) {
  if (!status)
    return status.error();
  return Json(nullptr);
}

}  // namespace platform::plugins
