#include "src/plugins.h"

#include <memory>

#include "platform/plugins/hotkey/global_shortcut_plugin.h"
#include "platform/plugins/log/log_plugin.h"
#include "platform/plugins/oauth/oauth_plugin.h"
#include "platform/plugins/opener/opener_plugin.h"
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
    {platform::plugins::OAuthPlugin::description,
     []() -> std::unique_ptr<platform::Plugin> {
       return std::make_unique<platform::plugins::OAuthPlugin>();
     }},
    {platform::plugins::OpenerPlugin::description,
     []() -> std::unique_ptr<platform::Plugin> {
       return std::make_unique<platform::plugins::OpenerPlugin>(/*intercept_link_clicks=*/true);
     }},
    {platform::plugins::GlobalShortcutPlugin::description,
     []() -> std::unique_ptr<platform::Plugin> {
       return std::make_unique<platform::plugins::GlobalShortcutPlugin>(handle_quick_shortcut);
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
  out.push_back(platform::plugins::log_description());
  return out;
}

}  // namespace tessamo
