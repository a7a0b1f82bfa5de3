#pragma once
// "plugin:app|...": the application's identity, application-level listeners and the
// application-wide actions.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/access/description.h"
#include "platform/core/bridge/commands.h"
#include "platform/core/plugin.h"
#include "platform/core/plugins/host.h"

namespace platform::plugins {

// Application-level listeners that pages register by event name. Nothing on this platform sends
// such events yet; the registry keeps them so that pages can register and remove them alike.
class AppListeners {
 public:
  static constexpr size_t kMaxPerWebview = 1024;

  // The new listener's id (1, 2, ...); an error when the web view holds too many.
  Result<uint64_t> add(std::string event, uint64_t handler, std::string webview);
  // False when the web view has no listener with that id for that event.
  bool remove(std::string_view event, uint64_t id, std::string_view webview);
  size_t size() const { return listeners_.size(); }

 private:
  struct Listener {
    std::string event;
    uint64_t handler = 0;
    std::string webview;
  };
  std::map<uint64_t, Listener> listeners_;
  uint64_t next_id_ = 1;
};

// name, version, identifier, bundle_type, supports_multiple_windows, platform_version,
// register_listener {event, handler} -> id, remove_listener {event, id} -> null; and exit {code},
// app_show, app_hide, default_window_icon, set_app_theme {theme}, set_dock_visibility {visible},
// fetch_data_store_identifiers, remove_data_store {uuid}.
class AppPlugin final : public Plugin {
 public:
  explicit AppPlugin(Host& host) : host_(host) {}

  // "core:app": the commands of this table and the ones granted by default.
  static access::PluginDescription description();

  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;

 private:
  static const bridge::Command<AppPlugin> kCommands[];

  CommandResult bundle_type();
  CommandResult set_dock_visibility(const bridge::Args& args);
  CommandResult app_show();
  CommandResult app_hide();

  Host& host_;
  AppListeners listeners_;
  // Windows that app_hide put away, for app_show to bring back.
  std::set<std::string> hidden_;
};

}  // namespace platform::plugins
