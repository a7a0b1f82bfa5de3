#pragma once
// The command-access table resolved from the built-in capabilities and permission catalogue.

#include <memory>
#include <string>
#include <vector>

#include "platform/base/result.h"

namespace platform::access {
class CommandAccessTable;
}

namespace tessamo {

platform::Result<std::shared_ptr<const platform::access::CommandAccessTable>> build_grants(
    const std::vector<std::string>& enabled_capabilities);

}  // namespace tessamo
