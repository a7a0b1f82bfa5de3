// Prints, one a line and sorted, every command that a page of the site in the `main` window may
// invoke: the families' and services' commands its grants allow, and the shell's own. The
// page-side client's command map is checked against this list when the shell is built.

#include <cstdio>
#include <set>
#include <string>

#include "platform/core/access/catalogue.h"
#include "platform/core/access/table.h"
#include "src/lib/context.h"
#include "src/lib/grants.h"
#include "src/window_commands.h"

int main() {
  auto context = tessamo::built_in_context();
  auto catalogue = tessamo::shell_catalogue();
  if (!context || !catalogue) {
    std::fprintf(stderr, "tessamo-granted-commands: %s\n",
                 (!context ? context.error() : catalogue.error()).message.c_str());
    return 1;
  }
  const platform::access::CallSite site{"main", "main", true, ""};
  std::set<std::string> granted;
  for (const auto& [key, component] : catalogue->components()) {
    for (const std::string& command : component.commands()) {
      std::string name = platform::access::bridge_command_name(key, command);
      if (context->access->decide(name, site))
        granted.insert(std::move(name));
    }
  }
  for (std::string_view command : tessamo::kWindowCommands) {
    if (context->access->decide(command, site))
      granted.emplace(command);
  }
  for (const std::string& name : granted)
    std::printf("%s\n", name.c_str());
  return 0;
}
