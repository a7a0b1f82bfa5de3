#pragma once
// How commands are named on the bridge: "plugin:<plug-in>|<command>" for a plug-in's command, a
// bare name ("show_main") for the application's own. The one place that builds and reads them.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kPluginCommandPrefix = "plugin:";

struct PluginCommand {
  std::string_view plugin;   // "window"
  std::string_view command;  // "title"
};

inline std::string plugin_command_name(std::string_view plugin, std::string_view command) {
  std::string name(kPluginCommandPrefix);
  name += plugin;
  name += '|';
  name += command;
  return name;
}

// Whether `name` is meant for a plug-in, however well it is formed.
inline bool names_plugin_command(std::string_view name) {
  return name.starts_with(kPluginCommandPrefix);
}

// The parts of a plug-in command's name; none for a bare name or one without "|".
inline std::optional<PluginCommand> split_plugin_command(std::string_view name) {
  if (!names_plugin_command(name))
    return std::nullopt;
  name.remove_prefix(kPluginCommandPrefix.size());
  const size_t bar = name.find('|');
  if (bar == std::string_view::npos)
    return std::nullopt;
  return PluginCommand{name.substr(0, bar), name.substr(bar + 1)};
}

}  // namespace platform
