/*
 * Keeps the builder's plug-in list to one entry per name, in the order of first registration.
 */
#include "platform/core/builder.h"

#include <algorithm>

#include "platform/core/plugins/core_plugins.h"

namespace platform {

Status Builder::plugin(std::string name, std::unique_ptr<Plugin> plugin) {
  if (name.empty() || plugins::is_core_plugin_name(name) || !plugin)
    return make_error("plugin name \"" + name + "\" is reserved by the platform");
  auto same = std::find_if(plugins_.begin(), plugins_.end(),
                           [&](const Registered& r) { return r.name == name; });
  // Registering "a", "b" and then "a" again leaves "a", "b", with the new plug-in in first place.
  if (same != plugins_.end()) {
    same->plugin = std::move(plugin);
  } else {
    plugins_.push_back(Registered{std::move(name), std::move(plugin)});
  }
  return ok_status();
}

}  // namespace platform
