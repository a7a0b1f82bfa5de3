#pragma once
// "plugin:window|...": queries about windows and monitors, and the window actions. Every command
// takes an optional "label" (the window it is about); without one it is the calling window.
// Sizes and positions are physical pixels: {width, height}, {x, y}.

#include "platform/core/access/description.h"
#include "platform/core/backend.h"
#include "platform/core/bridge/table_family.h"

namespace platform {
class Shell;
}

namespace platform::families {

class WindowFamily final : public bridge::TableFamily {
 public:
  explicit WindowFamily(Shell& shell) : WindowFamily(&shell) {}

  // "core:window": the commands of this table and the ones granted by default.
  static access::ComponentDescription component();

 private:
  // Without a shell only for component(), which reads the table and runs no handler.
  explicit WindowFamily(Shell* shell);

  using WindowHandler = std::function<CommandResult(NativeWindow&, const bridge::Args&)>;
  // A command about one window: the target is found first.
  void on_window(std::string_view name, WindowHandler handler);
  // A yes-or-no fact of the window.
  void on_fact(std::string_view name, bool WindowFacts::*fact);

  Shell* shell_;
};

}  // namespace platform::families
