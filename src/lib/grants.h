#pragma once
// The command-access table resolved from the built-in capabilities against the permission
// catalogue of the platform's plug-ins and the shell's.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/access/catalogue.h"

namespace platform::access {
class CommandAccessTable;
}

namespace tessamo {

// Generated from what the core plug-ins and the shell's own say of themselves.
platform::Result<platform::access::Catalogue> shell_catalogue();

// `capabilities`: the capability documents (JSON); empty: the built-in ones.
platform::Result<std::shared_ptr<const platform::access::CommandAccessTable>> build_grants(
    const std::vector<std::string>& enabled_capabilities,
    const std::vector<std::string_view>& capabilities = {});

}  // namespace tessamo
