#pragma once
// Desktop notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), with the application's name and icon: the
// pages' own (a click on one tells the page and the builder's notification-click listener) and
// the application's notices with their buttons (platform/core/notice.h).
//
// The service is asked once what it can do. Where it renders markup in the body, every body goes
// out escaped, so that a page's text (or a file name) shows as the text it is and never becomes a
// link or an image. What the service sends back is checked for its type before it is read; a
// signal of the wrong shape is ignored with a diagnostic.

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/notice.h"
#include "platform/core/window.h"
#include "platform/gtk/gtk_window.h"

namespace platform::gtk {

class DesktopNotifications {
 public:
  using ClickListener = std::function<void(const WebviewRef&)>;

  // `app_name` and `icon` (an icon name of the theme) go with every notification; diagnostics
  // go to `logger`, which outlives this.
  DesktopNotifications(std::string app_name, std::string icon, const Logger& logger,
                       ClickListener on_click);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  void attach(GtkShellWindow& window);
  void notify(Notice notice, NoticeHandlers handlers);

 private:
  // What the service said it does (GetCapabilities), asked once.
  struct Capabilities {
    bool body_markup = true;  // not known: escaped, which is safe either way
    bool actions = true;
  };
  using NotificationRef = std::shared_ptr<WebKitNotification>;
  struct PageShown {
    NotificationRef notification;
    WebviewRef webview;
  };
  struct NoticeShown {
    std::vector<std::string> action_ids;
    NoticeHandlers handlers;
  };
  // One Notify call.
  struct Message {
    std::string summary;
    std::string body;                                          // plain text
    std::vector<std::pair<std::string, std::string>> actions;  // (key, label)
    bool critical = false;
  };
  // The service's id for the notification, or nothing and why.
  using Sent = std::function<void(std::optional<guint32> id, const std::string& error)>;

  static gboolean on_show(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void on_service_signal(GDBusConnection*, const char* sender, const char* path,
                                const char* interface, const char* signal, GVariant* params,
                                gpointer self);
  GDBusConnection* bus();
  void ask_capabilities();
  // Runs `task` once the capabilities are known: at once, or when the service has answered.
  void when_known(std::function<void()> task);
  void send(const Message& message, Sent sent);
  void show_page_notification(NotificationRef notification, WebviewRef webview);
  void page_closed(WebKitNotification* notification);
  void action_invoked(guint32 id, const std::string& action);
  void closed(guint32 id, guint32 reason);
  void forget(guint32 id);
  void warn(const std::string& message) const;

  std::string app_name_;
  std::string icon_;
  const Logger& logger_;
  ClickListener on_click_;
  GDBusConnection* bus_ = nullptr;
  bool bus_failed_ = false;
  guint subscription_ = 0;
  std::optional<Capabilities> capabilities_;
  std::vector<std::function<void()>> waiting_;                     // for the capabilities
  std::map<guint32, std::variant<PageShown, NoticeShown>> shown_;  // by the service's id
  GCancellable* cancellable_ = nullptr;
};

}  // namespace platform::gtk
