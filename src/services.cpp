#include "src/services.h"

#include "platform/services/hotkey/global_shortcut_plugin.h"
#include "platform/services/oauth/oauth_plugin.h"
#include "platform/services/opener/opener_plugin.h"
#include "src/quick_shortcut.h"

namespace tessamo {

void register_services(platform::Builder& builder) {
  // The names are distinct and none is the platform's own, so none of these can be refused.
  (void)builder.plugin("oauth", std::make_unique<platform::services::OAuthPlugin>());
  (void)builder.plugin(
      "opener", std::make_unique<platform::services::OpenerPlugin>(/*intercept_link_clicks=*/true));
  (void)builder.plugin(
      "global-shortcut",
      std::make_unique<platform::services::GlobalShortcutPlugin>(handle_quick_shortcut));
}

}  // namespace tessamo
