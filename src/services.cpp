#include "src/services.h"

#include <memory>

#include "platform/services/hotkey/global_shortcut_plugin.h"
#include "platform/services/log/log_component.h"
#include "platform/services/oauth/oauth_plugin.h"
#include "platform/services/opener/opener_plugin.h"
#include "src/quick_shortcut.h"

namespace tessamo {

namespace {

// One list for what is registered and what the grants are resolved against, so that a service
// cannot be one without the other. Each is registered under its component's name.
struct Service {
  platform::access::ComponentDescription (*component)();
  std::unique_ptr<platform::Plugin> (*make)();
};

constexpr Service kServices[] = {
    {platform::services::OAuthPlugin::component,
     []() -> std::unique_ptr<platform::Plugin> {
       return std::make_unique<platform::services::OAuthPlugin>();
     }},
    {platform::services::OpenerPlugin::component,
     []() -> std::unique_ptr<platform::Plugin> {
       return std::make_unique<platform::services::OpenerPlugin>(/*intercept_link_clicks=*/true);
     }},
    {platform::services::GlobalShortcutPlugin::component,
     []() -> std::unique_ptr<platform::Plugin> {
       return std::make_unique<platform::services::GlobalShortcutPlugin>(handle_quick_shortcut);
     }},
};

}  // namespace

void register_services(platform::Builder& builder) {
  // The names are distinct and none is the platform's own, so none of these can be refused.
  for (const Service& service : kServices)
    (void)builder.plugin(service.component().name, service.make());
}

std::vector<platform::access::ComponentDescription> service_components() {
  std::vector<platform::access::ComponentDescription> out;
  for (const Service& service : kServices)
    out.push_back(service.component());
  out.push_back(platform::services::log_component());
  return out;
}

}  // namespace tessamo
