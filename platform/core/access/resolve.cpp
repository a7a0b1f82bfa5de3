/*
 * Flattens the enabled capabilities into the allowed and denied entries of one CommandAccessTable.
 * Each permission reference is expanded through the catalogue into single permissions, and each of
 * those is multiplied out over its commands and the capability's origins. Scopes are stored apart
 * from the entries, which refer to them by number. The first error ends the work, so a caller gets
 * a complete table or none. resolve_json only parses the capabilities and hands them to the same
 * path.
 */
#include "platform/core/access/resolve.h"

#include <algorithm>

namespace platform::access {
namespace {

// No list means every platform, whereas a list that is present but empty means none. Names are
// compared exactly, so "macos" does not match "macOS".
bool in_force(const std::optional<std::vector<std::string>>& platforms, std::string_view platform) {
  return !platforms ||
         std::find(platforms->begin(), platforms->end(), platform) != platforms->end();
}

Result<std::vector<Glob>> compile_all(const std::vector<std::string>& patterns,
                                      const std::string& where) {
  std::vector<Glob> out;
  for (const auto& text : patterns) {
    auto glob = Glob::compile(text);
    if (!glob)
      return make_error(where + ": " + glob.error().message);
    out.push_back(std::move(glob).value());
  }
  return out;
}

// Both pointers lead into the catalogue, which has to outlive them. The plug-in is kept because
// its key is needed to build the bridge names of the permission's commands.
struct ResolvedPermission {
  const PluginPermissions* plugin;
  const Permission* permission;
};

// Expands a permission or set name into its permissions, in order.
class Expander {
 public:
  explicit Expander(const Catalogue& catalogue) : catalogue_(catalogue) {}

  // A name without a colon belongs to the plug-in whose set lists it: "allow-open" inside a set of
  // "opener" is looked up as "opener:allow-open". On failure, out may hold some permissions
  // already and stack_ is not unwound, so both the list and the Expander must be dropped, as
  // resolve does.
  Status expand(std::string_view name, std::string_view within,
                std::vector<ResolvedPermission>& out) {
    std::string qualified(name);
    if (name.find(':') == std::string_view::npos) {
      if (within.empty()) {
        return make_error("permission \"" + qualified + "\" does not name its plug-in");
      }
      qualified = std::string(within) + ":" + qualified;
    }
    auto parts = split_qualified(qualified);
    const PluginPermissions* plugin = parts ? catalogue_.plugin(parts->plugin) : nullptr;
    if (plugin == nullptr) {
      return make_error("permission \"" + qualified + "\" names an unknown plug-in");
    }
    // Permissions are looked up first, so one that shares its identifier with a set hides the set.
    if (const Permission* permission = plugin->permission(parts->identifier)) {
      out.push_back({plugin, permission});
      return ok_status();
    }
    const PermissionSet* set = plugin->set(parts->identifier);
    if (set == nullptr)
      return make_error("permission \"" + qualified + "\" is not in the catalogue");
    // The stack holds only the sets now being expanded, so a set reached twice along separate
    // branches is accepted, while a cycle is caught before it can recurse without end.
    if (std::find(stack_.begin(), stack_.end(), qualified) != stack_.end()) {
      return make_error("permission set \"" + qualified + "\" contains itself");
    }
    stack_.push_back(qualified);
    for (const auto& entry : set->permissions) {
      if (auto st = expand(entry, plugin->key, out); !st)
        return st;
    }
    stack_.pop_back();
    return ok_status();
  }

 private:
  const Catalogue& catalogue_;
  std::vector<std::string> stack_;
};

// Equality includes the scope number. An unscoped grant reached through two permissions is
// therefore kept once, while grants with different scopes stay side by side in the order added,
// which decide relies on when it picks one.
void add_entry(CommandMap& map, std::string command, GrantEntry entry) {
  auto& entries = map[std::move(command)];
  if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
    entries.push_back(std::move(entry));
  }
}

void append_scope(Scope& into, const Scope& from) {
  into.allow.insert(into.allow.end(), from.allow.begin(), from.allow.end());
  into.deny.insert(into.deny.end(), from.deny.begin(), from.deny.end());
}

}  // namespace

std::string_view current_platform() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macOS";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

Result<CommandAccessTable> resolve(const Catalogue& catalogue,
                                   std::span<const Capability> capabilities,
                                   std::span<const std::string> enabled,
                                   const ResolveOptions& options) {
  // Filled from the whole catalogue, not just from what is enabled, so that a command nobody was
  // granted is refused as not allowed instead of as unknown.
  std::set<std::string, std::less<>> known;
  for (const auto& [key, plugin] : catalogue.plugins()) {
    for (const auto& command : plugin.commands())
      known.insert(bridge_command_name(key, command));
  }

  CommandMap allowed;
  CommandMap denied;
  std::map<uint64_t, Scope> scopes;
  std::map<std::string, Scope, std::less<>> plugin_scopes;
  uint64_t next_scope_id = 1;

  // Each capability is compared with those before it, and this covers the ones that are not
  // enabled too.
  for (auto it = capabilities.begin(); it != capabilities.end(); ++it) {
    if (std::any_of(capabilities.begin(), it,
                    [it](const Capability& c) { return c.identifier == it->identifier; })) {
      return make_error("capability \"" + it->identifier + "\" is defined twice");
    }
  }
  // An identifier enabled twice counts once; a second pass would give its scoped permissions new
  // scope numbers and so add their entries again.
  std::vector<std::string_view> done;
  for (const std::string& id : enabled) {
    if (std::find(done.begin(), done.end(), id) != done.end())
      continue;
    done.push_back(id);
    auto found = std::find_if(capabilities.begin(), capabilities.end(),
                              [&id](const Capability& c) { return c.identifier == id; });
    if (found == capabilities.end()) {
      return make_error("capability \"" + id + "\" is enabled but not defined");
    }
    const Capability& capability = *found;
    // Comes after the lookup, so an undefined capability is an error on every platform, but before
    // the patterns are compiled, so a bad pattern is reported only where its capability is in
    // force.
    if (!in_force(capability.platforms, options.platform))
      continue;
    const std::string where = "capability \"" + capability.identifier + "\"";

    auto windows = compile_all(capability.windows, where + " window pattern");
    if (!windows)
      return windows.error();
    auto webviews = compile_all(capability.webviews, where + " web view pattern");
    if (!webviews)
      return webviews.error();
    std::vector<OriginKind> origins;
    if (capability.local)
      origins.emplace_back(LocalOrigin{});
    for (const auto& text : capability.remote_urls) {
      auto glob = Glob::compile(text);
      if (!glob)
        return make_error(where + " remote pattern: " + glob.error().message);
      origins.emplace_back(RemoteOrigin{std::move(glob).value()});
    }

    for (const PermissionRef& ref : capability.permissions) {
      std::vector<ResolvedPermission> resolved;
      Expander expander(catalogue);
      // The empty plug-in name makes a bare permission name an error here: only entries inside a
      // set have a plug-in to fall back on.
      if (auto st = expander.expand(ref.identifier, "", resolved); !st) {
        return make_error(where + ": " + st.error().message);
      }
      for (const auto& [plugin, permission] : resolved) {
        if (!in_force(permission->platforms, options.platform))
          continue;
        Scope scope;
        if (permission->scope)
          append_scope(scope, *permission->scope);
        // When the reference names a set, each permission in it gets its own copy of the
        // reference's scope.
        if (ref.scope)
          append_scope(scope, *ref.scope);
        const bool has_commands =
            !permission->allow_commands.empty() || !permission->deny_commands.empty();
        // One number serves every entry made from this permission. It stays empty when there is no
        // scope, which decide treats as an unscoped grant.
        std::optional<uint64_t> scope_id;
        if (!scope.empty()) {
          if (has_commands) {
            scope_id = next_scope_id++;
            scopes.emplace(*scope_id, std::move(scope));
          } else {
            // With no command to attach to, the scope is merged into one that the plug-in shares
            // across all capabilities, whatever their windows or origins.
            append_scope(plugin_scopes[std::string(bridge_plugin_name(plugin->key))], scope);
          }
        }
        // Two commands with local content and two remote patterns give six entries, three under
        // each command. With no origins at all, nothing is added.
        const auto add_all = [&](CommandMap& map, const std::vector<std::string>& commands) {
          for (const auto& command : commands) {
            for (const auto& origin : origins) {
              add_entry(map, bridge_command_name(plugin->key, command),
                        GrantEntry{*windows, *webviews, origin, scope_id});
            }
          }
        };
        add_all(allowed, permission->allow_commands);
        add_all(denied, permission->deny_commands);
      }
    }
  }
  return CommandAccessTable(std::move(allowed), std::move(denied), std::move(scopes),
                            std::move(plugin_scopes), options.app_commands_subject_to_table,
                            std::move(known));
}

Result<std::shared_ptr<const CommandAccessTable>> resolve_json(
    const Catalogue& catalogue, std::span<const std::string_view> capabilities,
    std::span<const std::string> enabled, const ResolveOptions& options) {
  std::vector<Capability> caps;
  // Every text must parse, even that of a capability that is not enabled.
  for (std::string_view text : capabilities) {
    auto capability = Capability::parse(text);
    if (!capability)
      return capability.error();
    caps.push_back(std::move(capability).value());
  }
  auto table = resolve(catalogue, caps, enabled, options);
  if (!table)
    return table.error();
  return std::make_shared<const CommandAccessTable>(std::move(table).value());
}

}  // namespace platform::access
