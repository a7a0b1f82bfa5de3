#pragma once
// The command-access table resolved from the built-in capabilities and permission catalogue.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform::access {
class CommandAccessTable;
}

namespace tessamo {

// `capabilities`: the capability documents (JSON); empty: the built-in ones.
platform::Result<std::shared_ptr<const platform::access::CommandAccessTable>> build_grants(
    const std::vector<std::string>& enabled_capabilities,
    const std::vector<std::string_view>& capabilities = {});

}  // namespace tessamo
