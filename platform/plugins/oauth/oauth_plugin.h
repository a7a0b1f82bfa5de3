#pragma once
// The `oauth` plug-in: "plugin:oauth|start" starts a loopback sign-in listener and answers its
// port, "plugin:oauth|cancel" stops the listener of this plug-in on a port. Listeners report to
// every web view ("oauth://url", "oauth://invalid-url") from their own threads.
//
// A web view keeps at most kListenersPerWebview listeners running; starting one more stops its
// oldest. Cancel never talks to the port itself: a port that no listener of ours holds may be
// another program's.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/bridge/commands.h"
#include "platform/core/plugin.h"
#include "platform/plugins/oauth/listener.h"

namespace platform::plugins {

inline constexpr std::size_t kListenersPerWebview = 4;

class OAuthPlugin : public Plugin {
 public:
  OAuthPlugin() : OAuthPlugin(oauth::ListenerLimits{}) {}
  explicit OAuthPlugin(oauth::ListenerLimits limits);
  // "oauth": start and cancel, and no default set: a capability grants each by name.
  static access::PluginDescription description();
  // Stops the listeners that still run, without events.
  ~OAuthPlugin() override;

  // A text under the configuration's plug-in key "oauth" is the page for listeners started
  // without a `response` of their own.
  Status initialize(App& app) override;
  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;

 private:
  static const bridge::Command<OAuthPlugin> kCommands[];

  struct Started {
    std::unique_ptr<oauth::Listener> listener;
    std::string webview;  // the label of the web view whose page started it
  };

  CommandResult start(App& app, const bridge::Args& args);
  CommandResult cancel(const bridge::Args& args);
  void forget_finished();
  void stop_oldest_beyond_limit(const std::string& webview);

  oauth::ListenerLimits limits_;
  std::optional<std::string> default_response_;
  std::vector<Started> listeners_;  // in the order they were started
};

}  // namespace platform::plugins
