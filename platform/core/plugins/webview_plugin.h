#pragma once
// "plugin:webview|...": the web views (one per window, labelled like it). Commands about one web
// view take an optional "label"; without one it is the calling web view.

#include "platform/core/access/description.h"
#include "platform/core/backend.h"
#include "platform/core/plugin.h"
#include "platform/core/plugins/host.h"

namespace platform::plugins {

class WebviewPlugin final : public Plugin {
 public:
  explicit WebviewPlugin(Host& host) : host_(host) {}

  // "core:webview": the commands of its tables and the ones granted by default.
  static access::PluginDescription description();

  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;
  Host& host() { return host_; }

 private:
  Host& host_;
};

}  // namespace platform::plugins
