#include "platform/services/oauth/oauth_plugin.h"

#include <algorithm>
#include <cerrno>

#include "platform/core/app.h"

namespace platform::services {

OAuthPlugin::OAuthPlugin(oauth::ListenerLimits limits) : limits_(limits) {
  commands_.on_deferred("start", [this](App& app, const bridge::Args& args, Reply reply) {
    reply(start(app, args));
  });
  commands_.on("cancel", [this](const bridge::Args& args) { return cancel(args); });
}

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
  return commands_.handle(app, command, invocation, reply);
}

CommandResult OAuthPlugin::start(App& app, const bridge::Args& args) {
  forget_finished();
  const Invocation& invocation = args.invocation();
  const Json* given = args.find("config");
  Result<oauth::ListenerSettings> settings = oauth::parse_settings(given ? *given : Json());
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
  listeners_.push_back({std::move(*listener), invocation.caller.webview_label});
  stop_oldest_beyond_limit(invocation.caller.webview_label);
  return Json(port);
}

void OAuthPlugin::stop_oldest_beyond_limit(const std::string& webview) {
  std::size_t running = 0;
  // Newest first, so that the ones past the limit are the oldest.
  for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
    if (it->webview != webview || it->listener->stop_requested() || it->listener->finished())
      continue;
    if (++running > kListenersPerWebview)
      it->listener->stop();
  }
}

CommandResult OAuthPlugin::cancel(const bridge::Args& args) {
  forget_finished();
  const Json* port = args.find("port");
  if (!port || !port->is_number_unsigned() || port->get<uint64_t>() > 65535) {
    return make_error("`port` must be a port number from 0 to 65535", ErrorCode::bad_argument);
  }
  const auto number = static_cast<uint16_t>(port->get<uint64_t>());
  for (Started& started : listeners_) {
    oauth::Listener& listener = *started.listener;
    if (listener.port() == number && !listener.stop_requested() && !listener.finished()) {
      listener.stop();
      return Json(nullptr);
    }
  }
  // What the page would have seen had it connected to a port that nothing listens on; the
  // port is not touched, since whatever holds it is not ours.
  return make_error(oauth::os_error_text(ECONNREFUSED));
}

void OAuthPlugin::forget_finished() {
  // A finished listener's thread has ended, so destroying it does not wait.
  std::erase_if(listeners_, [](const Started& started) { return started.listener->finished(); });
}

access::ComponentDescription OAuthPlugin::component() {
  return {"oauth", OAuthPlugin().commands_.commands(), std::nullopt, {}};
}

}  // namespace platform::services
