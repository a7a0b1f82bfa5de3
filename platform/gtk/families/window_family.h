#pragma once
// "plugin:window|...": queries about windows and monitors, and the window actions. Every command
// takes an optional "label" (the window it is about); without one it is the calling window.
// Sizes and positions are physical pixels: {width, height}, {x, y}.

#include <string_view>

#include "platform/core/bridge/family.h"

namespace platform::gtk {

class GtkApplicationImpl;

class WindowFamily final : public bridge::CommandFamily {
 public:
  explicit WindowFamily(GtkApplicationImpl& app) : app_(app) {}
  bool handle(App& app, std::string_view command, const Invocation& invocation,
              Reply& reply) override;

 private:
  GtkApplicationImpl& app_;
};

}  // namespace platform::gtk
