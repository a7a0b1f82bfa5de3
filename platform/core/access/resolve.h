#pragma once
// Resolution of the enabled capabilities, against the permission catalogue, into the
// command-access table. Done once at start-up; any error here is a fatal start-up stop.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/access/catalogue.h"
#include "platform/core/access/table.h"

namespace platform::access {

// "linux", "windows", "macOS", ... as capabilities and permissions name platforms.
std::string_view current_platform();

struct ResolveOptions {
  std::string platform = std::string(current_platform());
  // Whether the application's own (bare) commands need entries in the table too.
  bool app_commands_subject_to_table = false;
};

// Every capability whose identifier is in `enabled` contributes, for each permission it names
// (sets expanded, recursively): one entry per origin kind (local when the capability grants local
// content, one remote entry per URL pattern) for each allowed command, the same for each denied
// command, and a new command scope for a permission that carries a scope (its own lists followed
// by the capability's), or a plug-in-wide scope when it names no command. Patterns are compiled
// here; a bad one, an unknown permission, an enabled capability that does not exist or a set that
// contains itself is an error.
Result<CommandAccessTable> resolve(const Catalogue& catalogue,
                                   std::span<const Capability> capabilities,
                                   std::span<const std::string> enabled,
                                   const ResolveOptions& options = {});

// The capabilities as JSON texts, against a catalogue generated from the plug-ins.
Result<std::shared_ptr<const CommandAccessTable>> resolve_json(
    const Catalogue& catalogue, std::span<const std::string_view> capabilities,
    std::span<const std::string> enabled, const ResolveOptions& options = {});

}  // namespace platform::access
