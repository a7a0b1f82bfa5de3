#include "platform/services/oauth/oauth_plugin.h"

#include <algorithm>

#include "platform/core/app.h"

namespace platform::services {

OAuthPlugin::~OAuthPlugin() = default;

Status OAuthPlugin::initialize(App& app) {
  const Json& plugins = app.context().config.plugins;
  if (plugins.is_object()) {
    if (auto it = plugins.find("oauth"); it != plugins.end() && it->is_string()) {
      default_response_ = it->get<std::string>();
    }
  }
  return ok_status();
}

bool OAuthPlugin::handle_command(App& app, std::string_view command, const Invocation& invocation,
                                 Reply& reply) {
  if (command == "start") {
    reply(start(app, invocation.args));
    return true;
  }
  if (command == "cancel") {
    reply(cancel(invocation.args));
    return true;
  }
  return false;
}

CommandResult OAuthPlugin::start(App& app, const Json& args) {
  forget_finished();
  Json config;
  if (args.is_object()) {
    if (auto it = args.find("config"); it != args.end())
      config = *it;
  }
  Result<oauth::ListenerSettings> settings = oauth::parse_settings(config);
  if (!settings)
    return settings.error();
  if (!settings->response)
    settings->response = default_response_;

  App* target = &app;  // the application outlives its plug-ins and so their listeners
  auto listener = oauth::Listener::start(
      std::move(*settings),
      [target](std::string_view event, const Json& payload) {
        return target->emit(event, payload);
      },
      app.logger(), limits_);
  if (!listener)
    return listener.error();
  const uint16_t port = (*listener)->port();
  listeners_.push_back(std::move(*listener));
  return Json(port);
}

CommandResult OAuthPlugin::cancel(const Json& args) {
  forget_finished();
  const Json* port = nullptr;
  if (args.is_object()) {
    if (auto it = args.find("port"); it != args.end())
      port = &*it;
  }
  if (!port || !port->is_number_unsigned() || port->get<uint64_t>() > 65535) {
    return make_error("`port` must be a port number from 0 to 65535");
  }
  Status cancelled = oauth::cancel_listener(static_cast<uint16_t>(port->get<uint64_t>()));
  if (!cancelled)
    return cancelled.error();
  return Json(nullptr);
}

void OAuthPlugin::forget_finished() {
  std::erase_if(listeners_, [](const auto& listener) { return listener->finished(); });
}

}  // namespace platform::services
