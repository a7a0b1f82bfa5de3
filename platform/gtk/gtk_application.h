#pragma once
// The GTK + WebKitGTK back-end: the event loop, the windows, the plug-ins and the hooks.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/bridge/events.h"
#include "platform/core/builder.h"
#include "platform/gtk/bridge_host.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/notifications.h"

namespace platform::gtk {

class GtkApplicationImpl final : public Application, public App {
 public:
  GtkApplicationImpl(Builder builder, Context context);
  ~GtkApplicationImpl() override;

  // Creates the runtime and initialises the plug-ins; an error means building failed.
  Status start();

  // Application
  App& app() override { return *this; }
  [[noreturn]] void run() override;

  // App
  const Context& context() const override { return context_; }
  const Logger& logger() const override { return logger_; }
  Result<Window*> build_window(const WindowDefinition& definition, WindowHooks hooks) override;
  Window* get_window(std::string_view label) override;
  std::vector<Window*> windows() override;
  Plugin* plugin(std::string_view name) override;
  Status emit(std::string_view event, const Json& payload) override;
  Status emit_to(std::string_view target, std::string_view event, const Json& payload) override;
  Status emit_to_or_hold(std::string_view target, std::string_view event, const Json& payload,
                         std::chrono::milliseconds hold) override;
  void post(std::function<void()> task) override;
  void request_exit(int status) override;

  // For the windows.
  void dispatch_window_event(GtkShellWindow& window, const WindowEvent& event);
  GdkPixbuf* default_icon() const { return default_icon_; }
  GtkShellWindow* window_of(WebKitWebView* view);
  std::vector<Plugin*> plugins_in_order();
  // The window's documents are gone with their web process, and their event subscriptions too.
  void forget_subscriptions(GtkShellWindow& window) { events_.forget_webview(window.label()); }

 private:
  static gboolean on_loop_ready(gpointer self);

  std::string resolve_content(const WindowContent& content) const;
  void deliver(const bridge::Delivery& delivery);
  void run_deferred_loads();

  Builder builder_;
  Context context_;
  Logger logger_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GdkPixbuf* default_icon_ = nullptr;
  std::vector<std::unique_ptr<GtkShellWindow>> windows_;
  std::atomic<bool> loop_running_{false};
  std::atomic<int> exit_status_{0};
  GMainContext* main_context_ = nullptr;
  bridge::EventRegistry events_;
  std::unique_ptr<BridgeHost> bridge_;
  std::unique_ptr<DesktopNotifications> notifications_;
  // Pages of hidden windows that wait for the first window's page: (label, address).
  std::vector<std::pair<std::string, std::string>> deferred_loads_;
  guint deferred_timeout_ = 0;
  bool first_load_finished_ = false;
  gulong first_load_handler_ = 0;
};

}  // namespace platform::gtk
