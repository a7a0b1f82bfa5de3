#pragma once
// The commands of one core family or plug-in, as the router reaches them.

#include <span>
#include <string>
#include <string_view>

#include "platform/core/command.h"

namespace platform {
class App;
}

namespace platform::bridge {

class CommandFamily {
 public:
  virtual ~CommandFamily() = default;
  // `command` is the part after "plugin:<name>|"; `invocation` lives only for this call (copy
  // what a later answer needs). Returns false, without answering, when the family has no such
  // command; otherwise answers through `reply` exactly once, now or later (moving it out).
  virtual bool handle(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) = 0;
};

// The platform's own command families, in the order they are named on the bridge
// ("plugin:window|title"): app, event, image, menu, path, resources, tray, webview, window.
std::span<const std::string_view> core_family_names();
bool is_core_family_name(std::string_view name);

// A family whose work has not landed yet: it answers every command with
// "plugin:<name>|<command> is not available yet".
class UnavailableFamily final : public CommandFamily {
 public:
  explicit UnavailableFamily(std::string name) : name_(std::move(name)) {}
  bool handle(App& app, std::string_view command, const Invocation& invocation,
              Reply& reply) override;

 private:
  std::string name_;
};

}  // namespace platform::bridge
