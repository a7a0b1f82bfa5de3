#include "src/quick_shortcut.h"

#include <chrono>

#include "platform/services/hotkey/global_shortcut_plugin.h"

namespace tessamo {

namespace {
constexpr std::chrono::milliseconds kToggleHold{5000};
}  // namespace

void handle_quick_shortcut(platform::App& app, const platform::hotkey::Shortcut& shortcut,
                           const platform::hotkey::ShortcutEvent& event) {
  if (event.state != platform::hotkey::ShortcutState::pressed)
    return;
  if (!(shortcut == quick_shortcut) || event.id != quick_shortcut.id())
    return;
  platform::Window* quick = app.get_window("quick");
  if (!quick)
    return;
  // Shown where it was placed, on top, without the focus; whatever happens, the event goes out.
  (void)quick->show();
  // A press while the main page still loads reaches its listener once it subscribes.
  (void)app.emit_to_or_hold("quick", "quick:toggle", platform::Json(nullptr), kToggleHold);
}

void register_quick_shortcut(platform::App& app) {
  auto* service = dynamic_cast<platform::services::GlobalShortcutPlugin*>(
      app.plugin(platform::services::GlobalShortcutPlugin::kName));
  // The application outlives every answer of the plug-in.
  auto warn_on_error = [&app](const platform::Status& registered) {
    if (!registered)
      app.logger().warn("tessamo_lib",
                        "quick dictation shortcut unavailable: " + registered.error().message);
  };
  if (!service)
    return warn_on_error(platform::make_error("the global hot-key service is not registered"));
  service->register_shortcut(quick_shortcut, warn_on_error, "Show the quick dictation bar");
}

}  // namespace tessamo
