#pragma once
// The `oauth` plug-in: "plugin:oauth|start" starts a loopback sign-in listener and answers its
// port, "plugin:oauth|cancel" stops the listener on a port. Listeners report to every web view
// ("oauth://url", "oauth://invalid-url") from their own threads.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/plugin.h"
#include "platform/services/oauth/listener.h"

namespace platform::services {

class OAuthPlugin : public Plugin {
 public:
  OAuthPlugin() = default;
  explicit OAuthPlugin(oauth::ListenerLimits limits) : limits_(limits) {}
  // Stops the listeners that still run, without events.
  ~OAuthPlugin() override;

  // A text under the configuration's plug-in key "oauth" is the page for listeners started
  // without a `response` of their own.
  Status initialize(App& app) override;
  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;

 private:
  CommandResult start(App& app, const Json& args);
  CommandResult cancel(const Json& args);
  void forget_finished();

  oauth::ListenerLimits limits_;
  std::optional<std::string> default_response_;
  std::vector<std::unique_ptr<oauth::Listener>> listeners_;
};

}  // namespace platform::services
