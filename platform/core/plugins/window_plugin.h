#pragma once
// "plugin:window|...": queries about windows and monitors, and the window actions. Every command
// takes an optional "label" (the window it is about); without one it is the calling window.
// Sizes and positions are physical pixels: {width, height}, {x, y}.

#include "platform/core/access/description.h"
#include "platform/core/backend.h"
#include "platform/core/plugin.h"
#include "platform/core/plugins/host.h"

namespace platform::plugins {

class WindowPlugin final : public Plugin {
 public:
  explicit WindowPlugin(Host& host) : host_(host) {}

  // "core:window": the commands of its tables and the ones granted by default.
  static access::PluginDescription description();

  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;
  Host& host() { return host_; }

 private:
  Host& host_;
};

}  // namespace platform::plugins
