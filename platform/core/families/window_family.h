#pragma once
// "plugin:window|...": queries about windows and monitors, and the window actions. Every command
// takes an optional "label" (the window it is about); without one it is the calling window.
// Sizes and positions are physical pixels: {width, height}, {x, y}.

#include "platform/core/access/description.h"
#include "platform/core/backend.h"
#include "platform/core/bridge/family.h"

namespace platform {
class Shell;
}

namespace platform::families {

class WindowFamily final : public bridge::CommandFamily {
 public:
  explicit WindowFamily(Shell& shell) : shell_(shell) {}

  // "core:window": the commands of its tables and the ones granted by default.
  static access::ComponentDescription component();

  bool handle(App& app, std::string_view command, const Invocation& invocation,
              Reply& reply) override;
  Shell& shell() { return shell_; }

 private:
  Shell& shell_;
};

}  // namespace platform::families
