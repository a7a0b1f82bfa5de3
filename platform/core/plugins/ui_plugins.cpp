/*
 * Turns one plug-in's command table into its "core:" permission entry, listing the declared
 * commands by name.
 */
#include "platform/core/plugins/ui_plugins.h"

namespace platform::plugins {

access::PluginDescription ui_description(const UiTable& table) {
  return {"core:" + std::string(table.plugin),
          bridge::declared(table.commands).commands,
          access::DefaultSet{true, {}, {}},
          {}};
}

}  // namespace platform::plugins
