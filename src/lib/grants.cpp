#include "src/lib/grants.h"

#include <array>

#include "platform/core/access/resolve.h"
#include "tessamo_config_data.h"

namespace tessamo {

platform::Result<std::shared_ptr<const platform::access::CommandAccessTable>> build_grants(
    const std::vector<std::string>& enabled_capabilities,
    const std::vector<std::string_view>& capabilities) {
  std::array<std::string_view, 1> built_in{tessamo::config::capability_default()};
  if (!capabilities.empty())
    return platform::access::resolve_json(tessamo::config::permission_catalogue(), capabilities,
                                          enabled_capabilities);
  return platform::access::resolve_json(tessamo::config::permission_catalogue(), built_in,
                                        enabled_capabilities);
}

}  // namespace tessamo
