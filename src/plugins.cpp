#include "src/plugins.h"

#include <memory>

#include "platform/services/hotkey/global_shortcut_plugin.h"
#include "platform/services/log/log_plugin.h"
#include "platform/services/oauth/oauth_plugin.h"
#include "platform/services/opener/opener_plugin.h"
#include "src/quick_shortcut.h"

namespace tessamo {

namespace {

// One list for what is registered and what the grants are resolved against, so that a plug-in
// cannot be one without the other. Each is registered under its description's name.
struct ShellPlugin {
  platform::access::PluginDescription (*describe)();
  std::unique_ptr<platform::Plugin> (*make)();
};

constexpr ShellPlugin kPlugins[] = {
    {platform::services::OAuthPlugin::description,
     []() -> std::unique_ptr<platform::Plugin> {
       return std::make_unique<platform::services::OAuthPlugin>();
     }},
    {platform::services::OpenerPlugin::description,
     []() -> std::unique_ptr<platform::Plugin> {
       return std::make_unique<platform::services::OpenerPlugin>(/*intercept_link_clicks=*/true);
     }},
    {platform::services::GlobalShortcutPlugin::description,
     []() -> std::unique_ptr<platform::Plugin> {
       return std::make_unique<platform::services::GlobalShortcutPlugin>(handle_quick_shortcut);
     }},
};

}  // namespace

void register_plugins(platform::Builder& builder) {
  // The names are distinct and none is the platform's own, so none of these can be refused.
  for (const ShellPlugin& plugin : kPlugins)
    (void)builder.plugin(plugin.describe().name, plugin.make());
}

std::vector<platform::access::PluginDescription> plugin_descriptions() {
  std::vector<platform::access::PluginDescription> out;
  for (const ShellPlugin& plugin : kPlugins)
    out.push_back(plugin.describe());
  out.push_back(platform::services::log_description());
  return out;
}

}  // namespace tessamo
