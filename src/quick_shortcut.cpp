#include "src/quick_shortcut.h"

#include "platform/services/hotkey/global_shortcut_plugin.h"

namespace tessamo {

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
  (void)app.emit_to("quick", "quick:toggle", platform::Json(nullptr));
}

void register_quick_shortcut(platform::App& app) {
  auto* service = dynamic_cast<platform::services::GlobalShortcutPlugin*>(
      app.plugin(platform::services::GlobalShortcutPlugin::kName));
  platform::Status registered =
      service
          ? service->register_shortcut(quick_shortcut)
          : platform::Status(platform::make_error("the global hot-key service is not registered"));
  if (!registered)
    app.logger().warn("tessamo_lib",
                      "quick dictation shortcut unavailable: " + registered.error().message);
}

}  // namespace tessamo
