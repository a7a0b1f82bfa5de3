#pragma once
// Pages' notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), with the application's name and icon. A
// click on one tells the page and the builder's notification-click listener.

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include "platform/core/window.h"
#include "platform/gtk/gtk_window.h"

namespace platform::gtk {

class DesktopNotifications {
 public:
  using ClickListener = std::function<void(const WebviewRef&)>;

  // `app_name` and `icon` (an icon name of the theme) go with every notification.
  DesktopNotifications(std::string app_name, std::string icon, ClickListener on_click);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  void attach(GtkShellWindow& window);

 private:
  struct Shown {
    WebKitNotification* notification;  // owned
    WebviewRef webview;
  };
  static gboolean on_show(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void on_service_signal(GDBusConnection*, const char* sender, const char* path,
                                const char* interface, const char* signal, GVariant* params,
                                gpointer self);
  GDBusConnection* bus();
  void show(WebKitNotification* notification, WebviewRef webview);
  void forget(guint32 id);

  std::string app_name_;
  std::string icon_;
  ClickListener on_click_;
  GDBusConnection* bus_ = nullptr;
  bool bus_failed_ = false;
  guint subscription_ = 0;
  std::map<guint32, Shown> shown_;  // by the service's id
  GCancellable* cancellable_ = nullptr;
};

}  // namespace platform::gtk
