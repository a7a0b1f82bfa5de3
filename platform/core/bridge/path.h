#pragma once
// The "path" plug-in: POSIX path rules as pure functions, and the plug-in that serves them.
// Paths are text; nothing here touches the file system.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/access/description.h"
#include "platform/core/bridge/commands.h"
#include "platform/core/plugin.h"

namespace platform::bridge {

namespace posix_path {

// "/a/b.txt" -> "b.txt"; with ext ".txt" -> "b"; trailing slashes ignored; "/" -> "".
std::string basename(std::string_view path, std::string_view ext = {});
// "/a/b/" -> "/a"; "a" -> "."; "/" -> "/"; "" -> ".".
std::string dirname(std::string_view path);
// "a/b.tar.gz" -> ".gz"; ".profile" -> ""; "a." -> "."; "a" -> "".
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);
// Collapses "//", "." and "..", keeps a leading "/" and a trailing one; "" -> ".".
std::string normalize(std::string_view path);
// The non-empty parts joined with "/", then normalized; nothing to join -> ".".
std::string join(const std::vector<std::string>& parts);
// From the right until an absolute path is formed, else from `cwd`; normalized, no trailing "/".
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);

}  // namespace posix_path

// Commands and their arguments: basename {path, ext?}, dirname {path}, extname {path},
// is_absolute {path} -> bool, join {paths: [..]}, normalize {path}, resolve {paths: [..]},
// resolve_directory {directory, path?}: the hook turns `directory` (the name of a user or system
// folder) into an absolute path, and `path`, when given, is joined onto it.
class PathPlugin final : public Plugin {
 public:
  using ResolveDirectory = std::function<Result<std::string>(const Json& directory)>;
  using CurrentDirectory = std::function<std::string()>;

  // Without a hook resolve_directory answers "...: unknown path"; without a current directory,
  // resolve() starts from "/".
  explicit PathPlugin(ResolveDirectory resolve_directory = {}, CurrentDirectory cwd = {});
  // "core:path": its commands, all granted by default.
  static access::PluginDescription description();

  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;

 private:
  static const Command<PathPlugin> kCommands[];

  ResolveDirectory resolve_directory_;
  CurrentDirectory cwd_;
};

}  // namespace platform::bridge
