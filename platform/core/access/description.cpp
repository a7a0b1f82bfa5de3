/*
 * Turns what the plug-ins declare about themselves into a Catalogue. For each plug-in, generate
 * makes an allow and a deny permission per command, then adds the declared permissions, then
 * builds the default set, so that later names can be checked against earlier ones. The first error
 * ends the run, and no partial catalogue is returned.
 */
#include "platform/core/access/description.h"

#include <algorithm>

namespace platform::access {
namespace {

// A hyphen is refused, which keeps the mapping in identifier() one to one: "set_title" becomes
// "allow-set-title", and no other valid command name can give the same.
bool is_command_name(std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z')
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string identifier(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  for (char c : command)
    id += c == '_' ? '-' : c;
  return id;
}

Result<PluginPermissions> generate(const PluginDescription& description) {
  const auto fail = [&description](const std::string& what) {
    return make_error("plug-in \"" + description.name + "\": " + what);
  };
  PluginPermissions plugin;
  plugin.key = description.name;
  for (auto it = description.commands.begin(); it != description.commands.end(); ++it) {
    if (!is_command_name(*it))
      return fail("bad command name \"" + *it + "\"");
    // Searches only the names before this one; find returns its end, which is the current
    // position, when there is no earlier copy.
    if (std::find(description.commands.begin(), it, *it) != it)
      return fail("command \"" + *it + "\" is listed twice");
    plugin.permissions.push_back({allow_identifier(*it), {*it}, {}, {}, {}, {}, {}});
    plugin.permissions.push_back({deny_identifier(*it), {}, {*it}, {}, {}, {}, {}});
  }
  for (const Permission& permission : description.permissions) {
    // The generated names count too: with a command "title", a declared permission "allow-title"
    // is refused.
    if (plugin.permission(permission.identifier))
      return fail("defines \"" + permission.identifier + "\" twice");
    plugin.permissions.push_back(permission);
  }
  if (const auto& set = description.default_set) {
    PermissionSet out{"default", "", {}};
    if (set->every_command && !set->commands.empty())
      return fail("the default set lists commands and every command");
    // Each command must be one of the plug-in's own, so that the allow permission named here was
    // generated above. The set's further permissions are appended as written, unchecked.
    for (const std::string& command : set->every_command ? description.commands : set->commands) {
      const auto& all = description.commands;
      if (std::find(all.begin(), all.end(), command) == all.end())
        return fail("the default set grants unknown command \"" + command + "\"");
      out.permissions.push_back(allow_identifier(command));
    }
    out.permissions.insert(out.permissions.end(), set->permissions.begin(), set->permissions.end());
    // A permission may already be called "default", and a reference to that name could then mean
    // either.
    if (plugin.permission(out.identifier))
      return fail("defines \"default\" twice");
    plugin.sets.push_back(std::move(out));
  }
  return plugin;
}

}  // namespace

std::string allow_identifier(std::string_view command) {
  return identifier("allow-", command);
}

std::string deny_identifier(std::string_view command) {
  return identifier("deny-", command);
}

Result<Catalogue> generate_catalogue(std::span<const PluginDescription> plugins) {
  Catalogue catalogue;
  for (const PluginDescription& description : plugins) {
    if (description.name.empty())
      return make_error("a plug-in is described without a name");
    auto plugin = generate(description);
    if (!plugin)
      return plugin.error();
    if (auto added = catalogue.add(std::move(plugin).value()); !added)
      return added.error();
  }
  return catalogue;
}

}  // namespace platform::access
