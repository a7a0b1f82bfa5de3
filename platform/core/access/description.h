#pragma once
// What a plug-in says of itself for the permission catalogue: its key ("core:window", "opener"),
// its commands, its default set and any permissions beyond one allow-/deny- pair per command.
// The catalogue is generated from these descriptions, which the plug-ins read from their own
// command tables, so that the commands the code carries out and the commands the grants are
// written against are one list.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/access/catalogue.h"

namespace platform::access {

// The `default` set: the allow- permissions of the listed commands (or of every command, in the
// plug-in's order), followed by the listed permissions or sets, by identifier.
struct DefaultSet {
  bool every_command = false;
  std::vector<std::string> commands;
  std::vector<std::string> permissions;
};

struct PluginDescription {
  std::string name;  // "core:window", "opener", ...
  std::vector<std::string> commands;
  std::optional<DefaultSet> default_set;  // none: the plug-in has no default set
  std::vector<Permission> permissions;    // beyond the allow-/deny- pairs
};

// "allow-" / "deny-" and the command with its underscores turned into hyphens.
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);

// The catalogue of the described plug-ins: for each, an allow- and a deny- permission per
// command (in the order described), then its own permissions, then its default set. A name that
// is empty or described twice, a command that is not lower-case letters, digits and underscores
// (starting with a letter) or listed twice, or a default set naming a command the plug-in does
// not have is an error that names the plug-in.
Result<Catalogue> generate_catalogue(std::span<const PluginDescription> plugins);

}  // namespace platform::access
