#include "src/services.h"

#include "platform/services/hotkey/global_shortcut_plugin.h"
#include "src/quick_shortcut.h"

namespace tessamo {

namespace {
// Stands in for a service until it is wired; it has no commands.
class PendingService final : public platform::Plugin {};
}  // namespace

void register_services(platform::Builder& builder) {
  (void)builder.plugin("oauth", std::make_unique<PendingService>());
  (void)builder.plugin("opener", std::make_unique<PendingService>());
  (void)builder.plugin(
      "global-shortcut",
      std::make_unique<platform::services::GlobalShortcutPlugin>(handle_quick_shortcut));
}

}  // namespace tessamo
