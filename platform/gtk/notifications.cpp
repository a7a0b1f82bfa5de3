#include "platform/gtk/notifications.h"

#include <utility>

namespace platform::gtk {

namespace {
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kDefaultAction = "default";

struct NotifyCall {
  DesktopNotifications* self;
  WebKitNotification* notification;  // owned
  WebviewRef webview;
};
}  // namespace

DesktopNotifications::DesktopNotifications(std::string app_name, std::string icon,
                                           ClickListener on_click)
    : app_name_(std::move(app_name)),
      icon_(std::move(icon)),
      on_click_(std::move(on_click)),
      cancellable_(g_cancellable_new()) {}

DesktopNotifications::~DesktopNotifications() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  for (auto& [id, shown] : shown_) {
    g_signal_handlers_disconnect_by_data(shown.notification, this);
    g_object_unref(shown.notification);
  }
  if (bus_) {
    if (subscription_)
      g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
}

void DesktopNotifications::attach(GtkShellWindow& window) {
  g_object_set_data_full(G_OBJECT(window.web_view()), "platform-notifications-webview",
                         new WebviewRef{window.label(), window.label()},
                         [](gpointer p) { delete static_cast<WebviewRef*>(p); });
  g_signal_connect(window.web_view(), "show-notification", G_CALLBACK(on_show), this);
}

GDBusConnection* DesktopNotifications::bus() {
  if (bus_ || bus_failed_)
    return bus_;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_) {
    bus_failed_ = true;  // no session bus: pages' notifications are not shown
    return nullptr;
  }
  subscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kInterface, nullptr, kPath,
                                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                     on_service_signal, this, nullptr);
  return bus_;
}

gboolean DesktopNotifications::on_show(WebKitWebView* view, WebKitNotification* notification,
                                       gpointer self) {
  auto* ref =
      static_cast<WebviewRef*>(g_object_get_data(G_OBJECT(view), "platform-notifications-webview"));
  if (ref)
    static_cast<DesktopNotifications*>(self)->show(notification, *ref);
  return TRUE;  // shown here, or not at all
}

void DesktopNotifications::show(WebKitNotification* notification, WebviewRef webview) {
  GDBusConnection* connection = bus();
  if (!connection)
    return;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (const char* prgname = g_get_prgname())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(prgname));
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  auto* call =
      new NotifyCall{this, WEBKIT_NOTIFICATION(g_object_ref(notification)), std::move(webview)};
  g_dbus_connection_call(
      connection, kService, kPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name_.c_str(), guint32{0}, icon_.c_str(),
                    title ? title : "", body ? body : "", &actions, &hints, gint32{-1}),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<NotifyCall*>(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (!reply) {  // no service, or we are going away
          g_object_unref(c->notification);
          delete c;
          return;
        }
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        DesktopNotifications* self = c->self;
        self->forget(id);
        self->shown_[id] = Shown{c->notification, std::move(c->webview)};
        // The page closed it (notification.close(), or its document went away).
        g_signal_connect(
            c->notification, "closed", G_CALLBACK(+[](WebKitNotification* n, gpointer s) {
              auto* me = static_cast<DesktopNotifications*>(s);
              for (auto& [shown_id, shown] : me->shown_) {
                if (shown.notification != n)
                  continue;
                guint32 closing = shown_id;
                g_dbus_connection_call(me->bus_, kService, kPath, kInterface, "CloseNotification",
                                       g_variant_new("(u)", closing), nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
                me->forget(closing);
                return;
              }
            }),
            self);
        delete c;
      },
      call);
}

void DesktopNotifications::forget(guint32 id) {
  auto found = shown_.find(id);
  if (found == shown_.end())
    return;
  WebKitNotification* notification = found->second.notification;
  shown_.erase(found);
  g_signal_handlers_disconnect_by_data(notification, this);
  g_object_unref(notification);
}

void DesktopNotifications::on_service_signal(GDBusConnection*, const char*, const char*,
                                             const char*, const char* signal, GVariant* params,
                                             gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  if (g_strcmp0(signal, "ActionInvoked") == 0 &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const char* action = "";
    g_variant_get(params, "(u&s)", &id, &action);
    auto found = self->shown_.find(id);
    if (found == self->shown_.end() || g_strcmp0(action, kDefaultAction) != 0)
      return;
    WebviewRef webview = found->second.webview;
    webkit_notification_clicked(found->second.notification);
    if (self->on_click_)
      self->on_click_(webview);
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    self->forget(id);
  }
}

}  // namespace platform::gtk
