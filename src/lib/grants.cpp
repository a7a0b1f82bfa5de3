/*
 * Joins the descriptions of the core plug-ins and the shell's own into one permission catalogue,
 * then resolves capability documents against it into the command-access table. The catalogue is
 * generated anew on each call, and an error in it is returned before any document is resolved.
 */
#include "src/lib/grants.h"

#include <array>

#include "platform/core/access/resolve.h"
#include "platform/core/plugins/core_plugins.h"
#include "src/plugins.h"
#include "tessamo_config_data.h"

namespace tessamo {

platform::Result<platform::access::Catalogue> shell_catalogue() {
  auto plugins = platform::plugins::core_descriptions();
  for (auto& plugin : plugin_descriptions())
    plugins.push_back(std::move(plugin));
  return platform::access::generate_catalogue(plugins);
}

platform::Result<std::shared_ptr<const platform::access::CommandAccessTable>> build_grants(
    const std::vector<std::string>& enabled_capabilities,
    const std::vector<std::string_view>& capabilities) {
  auto catalogue = shell_catalogue();
  if (!catalogue)
    return catalogue.error();
  std::array<std::string_view, 1> built_in{tessamo::config::capability_default()};
  // Documents from the caller replace the built-in one; they are not added to it.
  if (!capabilities.empty())
    return platform::access::resolve_json(*catalogue, capabilities, enabled_capabilities);
  return platform::access::resolve_json(*catalogue, built_in, enabled_capabilities);
}

}  // namespace tessamo
