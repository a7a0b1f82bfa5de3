#pragma once
// The permission catalogue and the capabilities, as data. The catalogue is generated from what
// the plug-ins say of themselves (description.h); capabilities are read from JSON that is
// compiled into the program, strictly (unknown members and wrong types are errors) so that a
// typo in the grants stops start-up instead of silently granting less or more.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/access/table.h"

namespace platform::access {

// Allows and/or denies commands of its plug-in, optionally with a scope for them.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::optional<std::string> description;
  std::optional<Scope> scope;
  std::optional<std::vector<std::string>> platforms;  // none: every platform
  std::optional<uint64_t> version;
};

// A named list of permissions. Entries without a colon name a permission or set of the same
// plug-in; entries with one name it as "<plug-in key>:identifier".
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

// One plug-in's part of the catalogue. Its key is its name, "core:"-prefixed for the platform's
// own plug-ins: "core:window", "opener", ...
struct PluginPermissions {
  std::string key;
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;

  const Permission* permission(std::string_view identifier) const;
  const PermissionSet* set(std::string_view identifier) const;
  // Every command that a permission of this plug-in allows or denies, each once, sorted.
  std::vector<std::string> commands() const;
};

class Catalogue {
 public:
  // An error when the catalogue has a plug-in of that key already.
  Status add(PluginPermissions plugin);

  const PluginPermissions* plugin(std::string_view key) const;
  const std::map<std::string, PluginPermissions, std::less<>>& plugins() const { return plugins_; }

 private:
  std::map<std::string, PluginPermissions, std::less<>> plugins_;
};

// "<plug-in key>:identifier" split at its last colon: "core:path:default" ->
// {"core:path", "default"}.
struct QualifiedName {
  std::string_view plugin;
  std::string_view identifier;
};
std::optional<QualifiedName> split_qualified(std::string_view name);

// The name under which a plug-in's commands are registered on the bridge: "core:window" ->
// "window", "opener" -> "opener".
std::string_view bridge_plugin_name(std::string_view key);
// The bridge name of a plug-in's command: "core:window", "title" -> "plugin:window|title".
std::string bridge_command_name(std::string_view key, std::string_view command);

// A capability's reference to a permission or set, optionally with a scope of its own that is
// added to the permission's.
struct PermissionRef {
  std::string identifier;  // "<plug-in key>:identifier"
  std::optional<Scope> scope;
};

// JSON: {"identifier", "description"?, "windows"?: [glob..], "webviews"?: [glob..], "local"?: bool
//        (default true), "remote"?: {"urls": [glob..]}, "permissions": [name | {"identifier",
//        "allow"?: [..], "deny"?: [..]}], "platforms"?: [..]}
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::vector<std::string> remote_urls;
  std::vector<PermissionRef> permissions;
  std::optional<std::vector<std::string>> platforms;  // none: every platform

  static Result<Capability> from_json(const Json& json);
  static Result<Capability> parse(std::string_view text);
};

}  // namespace platform::access
