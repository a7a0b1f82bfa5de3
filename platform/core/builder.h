#pragma once
// Assembles an application: plug-ins, the application's own command handler, window-event
// listeners and the set-up step. build_application() is provided by the back-end that is linked.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/app.h"
#include "platform/core/command.h"
#include "platform/core/config.h"
#include "platform/core/permission.h"
#include "platform/core/plugin.h"
#include "platform/core/window.h"

namespace platform {

// Handles a bare command name; returns false when it does not know the name, otherwise answers
// through `reply`.
using CommandHandler = std::function<bool(App&, const Invocation&, Reply&)>;
using WindowEventListener = std::function<void(App&, Window&, const WindowEvent&)>;
using SetupStep = std::function<Status(App&)>;
// A click on a desktop notification that a page of `webview` showed.
using NotificationClickListener = std::function<void(App&, const WebviewRef& webview)>;

class Builder {
 public:
  // A later registration under a taken name replaces the earlier one, in the earlier's place.
  // Fails for a name that the platform keeps for itself (its core plug-ins).
  Status plugin(std::string name, std::unique_ptr<Plugin> plugin);
  void invoke_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
  void on_window_event(WindowEventListener listener) {
    window_listeners_.push_back(std::move(listener));
  }
  void setup(SetupStep step) { setup_ = std::move(step); }
  void log_sink(LogSink sink) { log_sink_ = std::move(sink); }
  void permission_hook(PermissionHook hook) { permission_hook_ = std::move(hook); }
  void on_notification_click(NotificationClickListener listener) {
    notification_click_ = std::move(listener);
  }

  struct Registered {
    std::string name;
    std::unique_ptr<Plugin> plugin;
  };
  std::vector<Registered>& plugins() { return plugins_; }
  CommandHandler& command_handler() { return command_handler_; }
  std::vector<WindowEventListener>& window_listeners() { return window_listeners_; }
  SetupStep& setup_step() { return setup_; }
  LogSink& sink() { return log_sink_; }
  PermissionHook& permissions() { return permission_hook_; }
  NotificationClickListener& notification_click() { return notification_click_; }

 private:
  std::vector<Registered> plugins_;
  CommandHandler command_handler_;
  std::vector<WindowEventListener> window_listeners_;
  SetupStep setup_;
  LogSink log_sink_;
  PermissionHook permission_hook_;
  NotificationClickListener notification_click_;
};

// A running application that owns the event loop.
class Application {
 public:
  virtual ~Application() = default;
  virtual App& app() = 0;
  // Runs the event loop on the calling thread; ends the process with the exit status.
  [[noreturn]] virtual void run() = 0;
};

// Builds the application from the builder and the context: creates the event loop and the
// windowing runtime, registers the platform's core plug-ins, initialises the plug-ins in
// order. Defined by the linked back-end.
Result<std::unique_ptr<Application>> build_application(Builder builder, Context context);

}  // namespace platform
