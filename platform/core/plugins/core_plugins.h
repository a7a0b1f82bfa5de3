#pragma once
// The platform's own plug-ins, in one list: read for the permission catalogue (before any shell
// exists) and to make them over a shell's Host. A new core plug-in is one line there.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/plugin.h"
#include "platform/core/plugins/host.h"

namespace platform::plugins {

// "core", whose default set names the default set of every core plug-in, then each core
// plug-in's own description ("core:app", ...).
std::vector<access::PluginDescription> core_descriptions();

// Whether the name is a core plug-in's on the bridge (or "core"): an application's plug-in
// cannot take it.
bool is_core_plugin_name(std::string_view name);

struct NamedPlugin {
  std::string name;  // on the bridge: "plugin:<name>|<command>"
  std::unique_ptr<Plugin> plugin;
};
// The core plug-ins over `host`, which must outlive them.
std::vector<NamedPlugin> make_core_plugins(Host& host);

}  // namespace platform::plugins
