/*
 * Keeps one table with a describe and a make function for each core plug-in, and answers from it.
 * Describing takes no host, so descriptions and the name check work before one exists. Making goes
 * through a Kit that lives for one call and hands the host and the shared UI state to the make
 * functions. Names on the bridge are derived from the descriptions, so the name check and the made
 * list agree.
 */
#include "platform/core/plugins/core_plugins.h"

#include <filesystem>
#include <system_error>

#include "platform/core/access/catalogue.h"
#include "platform/core/bridge/events.h"
#include "platform/core/bridge/path.h"
#include "platform/core/plugins/app_plugin.h"
#include "platform/core/plugins/ui_plugins.h"
#include "platform/core/plugins/webview_plugin.h"
#include "platform/core/plugins/window_plugin.h"

namespace platform::plugins {

namespace {

constexpr std::string_view kCore = "core";

// What the core plug-ins are made from: the host, and the state that the image, menu, tray
// and resources plug-ins share, made when the first of them is.
class Kit {
 public:
  explicit Kit(Host& h) : host(h) {}
  Host& host;
  // Made on the first call, then the same state each time. It is handed out as a shared_ptr, so a
  // plug-in that keeps it does not depend on the Kit's life.
  std::shared_ptr<UiState> ui() {
    if (!ui_)
      ui_ = UiState::make(host);
    return ui_;
  }

 private:
  std::shared_ptr<UiState> ui_;
};

struct CorePlugin {
  access::PluginDescription (*describe)();
  std::unique_ptr<Plugin> (*make)(Kit& kit);
};

std::string current_dir() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::current_path(error);
  // The error_code overload reports a failure, such as a deleted folder, without throwing; "/" is
  // the answer then.
  return error || dir.empty() ? std::string("/") : dir.string();
}

template <typename P>
std::unique_ptr<Plugin> on_host(Kit& kit) {
  return std::make_unique<P>(kit.host);
}

template <UiTable (*table)()>
std::unique_ptr<Plugin> on_ui_state(Kit& kit) {
  return std::make_unique<UiPlugin>(kit.ui(), table().commands);
}

template <UiTable (*table)()>
access::PluginDescription describe_ui() {
  return ui_description(table());
}

// In the order in which "core"'s default set names theirs.
const CorePlugin kCorePlugins[] = {
    {bridge::PathPlugin::description,
     [](Kit& kit) -> std::unique_ptr<Plugin> {
       // Binds the Host itself and not the Kit, which is gone once make_core_plugins returns.
       return std::make_unique<bridge::PathPlugin>(
           [&host = kit.host](const Json& directory) { return host.user_folder(directory); },
           current_dir);
     }},
    {bridge::EventPlugin::description,
     [](Kit& kit) -> std::unique_ptr<Plugin> {
       return std::make_unique<bridge::EventPlugin>(kit.host.events());
     }},
    {WindowPlugin::description, on_host<WindowPlugin>},
    {WebviewPlugin::description, on_host<WebviewPlugin>},
    {AppPlugin::description, on_host<AppPlugin>},
    {describe_ui<image_table>, on_ui_state<image_table>},
    {describe_ui<resources_table>, on_ui_state<resources_table>},
    {describe_ui<menu_table>, on_ui_state<menu_table>},
    {describe_ui<tray_table>, on_ui_state<tray_table>},
};

}  // namespace

std::vector<access::PluginDescription> core_descriptions() {
  std::vector<access::PluginDescription> out;
  access::DefaultSet every_default{false, {}, {}};
  // "core" goes in first without a default set, which is moved in after the loop has gathered the
  // names: "core:app" adds "core:app:default" if it has a default set of its own.
  out.push_back({std::string(kCore), {}, std::nullopt, {}});
  for (const CorePlugin& plugin : kCorePlugins) {
    access::PluginDescription description = plugin.describe();
    if (description.default_set)
      every_default.permissions.push_back(description.name + ":default");
    out.push_back(std::move(description));
  }
  out.front().default_set = std::move(every_default);
  return out;
}

bool is_core_plugin_name(std::string_view name) {
  // Tested apart, because "core" has no entry in the table.
  if (name == kCore)
    return true;
  for (const CorePlugin& plugin : kCorePlugins)
    if (access::bridge_plugin_name(plugin.describe().name) == name)
      return true;
  return false;
}

std::vector<NamedPlugin> make_core_plugins(Host& host) {
  Kit kit(host);
  std::vector<NamedPlugin> out;
  for (const CorePlugin& plugin : kCorePlugins)
    out.push_back(
        {std::string(access::bridge_plugin_name(plugin.describe().name)), plugin.make(kit)});
  return out;
}

}  // namespace platform::plugins
