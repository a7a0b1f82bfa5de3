#include "platform/core/builder.h"

#include <algorithm>
#include <array>

namespace platform {

bool Builder::is_reserved_plugin_name(std::string_view name) {
  // The platform's own command families answer under these names.
  static constexpr std::array<std::string_view, 10> kFamilies = {
      "core", "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"};
  return name.empty() || std::find(kFamilies.begin(), kFamilies.end(), name) != kFamilies.end();
}

Status Builder::plugin(std::string name, std::unique_ptr<Plugin> plugin) {
  if (is_reserved_plugin_name(name) || !plugin)
    return make_error("plugin name \"" + name + "\" is reserved by the platform");
  auto same = std::find_if(plugins_.begin(), plugins_.end(),
                           [&](const Registered& r) { return r.name == name; });
  if (same != plugins_.end()) {
    same->plugin = std::move(plugin);
  } else {
    plugins_.push_back(Registered{std::move(name), std::move(plugin)});
  }
  return ok_status();
}

}  // namespace platform
