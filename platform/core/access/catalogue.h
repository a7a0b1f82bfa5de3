#pragma once
// The permission catalogue and the capabilities, as data. Both are read from JSON that is compiled
// into the program; reading is strict (unknown members and wrong types are errors) so that a typo
// in the grants stops start-up instead of silently granting less or more.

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

// Allows and/or denies commands of its component, optionally with a scope for them.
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
// component; entries with one name it as "component:identifier".
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct Component {
  std::string key;  // "core:window", "opener", ...
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;

  const Permission* permission(std::string_view identifier) const;
  const PermissionSet* set(std::string_view identifier) const;
  // Every command that a permission of this component allows or denies, each once, sorted.
  std::vector<std::string> commands() const;
};

// JSON: {"<component>": {"permissions": [<permission>...], "sets": [<set>...]}, ...}
//   permission: {"identifier", "description"?, "commands": {"allow": [..], "deny": [..]},
//                "scope"?: {"allow": [..], "deny": [..]}, "platforms"?: [..], "version"?: n}
//   set: {"identifier", "description", "permissions": [..]}
class Catalogue {
 public:
  static Result<Catalogue> from_json(const Json& json);
  static Result<Catalogue> parse(std::string_view text);

  // An error when the catalogue has a component of that key already.
  Status add(Component component);

  const Component* component(std::string_view key) const;
  const std::map<std::string, Component, std::less<>>& components() const { return components_; }

 private:
  std::map<std::string, Component, std::less<>> components_;
};

// "component:identifier" split at its last colon: "core:path:default" -> {"core:path", "default"}.
struct QualifiedName {
  std::string_view component;
  std::string_view identifier;
};
std::optional<QualifiedName> split_qualified(std::string_view name);

// The command-bridge name of a component's command: "plugin:" + component without a leading
// "core:" + "|" + command.
std::string bridge_command_name(std::string_view component, std::string_view command);
// The name under which a component's commands are registered on the bridge: "core:window" ->
// "window", "opener" -> "opener".
std::string_view bridge_component_name(std::string_view component);

// A capability's reference to a permission or set, optionally with a scope of its own that is
// added to the permission's.
struct PermissionRef {
  std::string identifier;  // "component:identifier"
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
