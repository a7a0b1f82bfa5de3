/*
 * Shows web pages' notifications and the application's own notices through the desktop's
 * notification service on the session bus, and carries clicks, button choices and closings back.
 * The first notification connects to the bus and asks for the service's capabilities; messages
 * wait in a queue until the answer, because their text and buttons depend on it. What is shown is
 * kept in shown_ under the id the service returned, and the service's signals are matched by that
 * id. Calls still pending at destruction are cancelled, and their callbacks must then leave the
 * object alone.
 */
#include "platform/gtk/notifications.h"

#include <algorithm>
#include <utility>

namespace platform::gtk {

namespace {
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// In the notification protocol this key stands for a click on the notification itself rather than
// on a button.
constexpr const char* kDefaultAction = "default";
constexpr std::string_view kLogTarget = "notifications";
// NotificationClosed's reason for "dismissed by the user".
constexpr guint32 kDismissed = 2;
// The urgency hint's value for a critical notification.
constexpr guchar kCritical = 2;

// Tells the destructor's cancellation from a real failure. After a cancellation the object is
// gone, so reply callbacks check this before they use it.
bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

std::string type_of(GVariant* value) {
  return value ? g_variant_get_type_string(value) : "nothing";
}

// `text` with & < > ' " written as markup entities, so a markup parser shows it as it is.
std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A single pass over the input, so the ampersands of the entities written here are not escaped a
  // second time. Bytes of multi-byte UTF-8 characters take the default branch unchanged.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}
}  // namespace

DesktopNotifications::DesktopNotifications(std::string app_name, std::string icon,
                                           const Logger& logger, ClickListener on_click)
    : app_name_(std::move(app_name)),
      icon_(std::move(icon)),
      logger_(logger),
      on_click_(std::move(on_click)),
      cancellable_(g_cancellable_new()) {}

// Cancelling makes the pending calls finish with a cancelled error, which their callbacks
// recognise. Tasks still in the queue are dropped without running, so their notices get no handler
// call.
DesktopNotifications::~DesktopNotifications() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  // The page's notification object can outlive this one, and its "closed" handler carries a bare
  // `this`, so it is disconnected here.
  for (auto& [id, shown] : shown_)
    if (auto* page = std::get_if<PageShown>(&shown))
      g_signal_handlers_disconnect_by_data(page->notification.get(), this);
  // The session bus connection is shared within the process. Giving up the reference does not end
  // the subscription, which would go on calling with a dead pointer.
  if (bus_) {
    if (subscription_)
      g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
}

void DesktopNotifications::warn(const std::string& message) const {
  logger_.warn(kLogTarget, message);
}

// The view owns the WebviewRef and deletes it when it is destroyed; on_show reads it back to learn
// which web view is asking.
void DesktopNotifications::attach(GtkShellWindow& window) {
  g_object_set_data_full(G_OBJECT(window.web_view()), "platform-notifications-webview",
                         new WebviewRef{window.label(), window.label()},
                         [](gpointer p) { delete static_cast<WebviewRef*>(p); });
  g_signal_connect(window.web_view(), "show-notification", G_CALLBACK(on_show), this);
}

GDBusConnection* DesktopNotifications::bus() {
  // A failed attempt is remembered too: bus_ is then null and returned at once, so the blocking
  // connect is tried only once.
  if (bus_ || bus_failed_)
    return bus_;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus_) {
    bus_failed_ = true;  // no session bus: no notification is shown
    return nullptr;
  }
  // Subscribed before any Notify call can be sent, so no signal about our notifications is missed.
  // The signal name is left open, and on_service_signal picks the ones it handles.
  subscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kInterface, nullptr, kPath,
                                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                     on_service_signal, this, nullptr);
  ask_capabilities();
  return bus_;
}

void DesktopNotifications::ask_capabilities() {
  g_dbus_connection_call(
      bus_, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply && cancelled(error)) {  // going away: `data` is gone
          g_error_free(error);
          return;
        }
        auto* self = static_cast<DesktopNotifications*>(data);
        // The defaults stand when the call fails. A reply clears both flags first, so only listed
        // names set them: "body" and "actions" give body_markup false and actions true.
        Capabilities known;
        if (reply) {
          GVariantIter* names = nullptr;
          g_variant_get(reply, "(as)", &names);
          known.body_markup = false;
          known.actions = false;
          const char* name = nullptr;
          // "&s" lends a pointer into the reply, so the names are compared before the reply is
          // released.
          while (g_variant_iter_next(names, "&s", &name)) {
            known.body_markup = known.body_markup || g_strcmp0(name, "body-markup") == 0;
            known.actions = known.actions || g_strcmp0(name, "actions") == 0;
          }
          g_variant_iter_free(names);
          g_variant_unref(reply);
        } else {
          // Also a reply of the wrong type: GDBus checks it against "(as)".
          self->warn(std::string("the notification service's capabilities are unknown (") +
                     error->message + "); bodies are escaped as markup");
          g_error_free(error);
        }
        // Set before the queue is run, because the tasks call send, which reads the capabilities
        // without checking for them.
        self->capabilities_ = known;
        // The queue is emptied before its tasks run, so each runs once, in the order they came.
        for (auto& task : std::exchange(self->waiting_, {}))
          task();
      },
      this);
}

// Runs the task at once when the capabilities are known, else queues it. Callers must have a
// working bus() first, since connecting is what starts the question whose answer runs the queue.
void DesktopNotifications::when_known(std::function<void()> task) {
  if (capabilities_)
    return task();
  waiting_.push_back(std::move(task));
}

// Needs a connected bus_ and known capabilities_. `sent` later receives the id, or no id and the
// error text; it is not called at all when the call was cancelled.
void DesktopNotifications::send(const Message& message, Sent sent) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // The protocol takes a flat list of key and label in turn, so one default action becomes
  // "default", "Open". For a service without actions the list stays empty.
  if (capabilities_->actions) {
    for (const auto& [key, label] : message.actions) {
      g_variant_builder_add(&actions, "s", key.c_str());
      g_variant_builder_add(&actions, "s", label.c_str());
    }
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (const char* prgname = g_get_prgname())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(prgname));
  if (message.critical)
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(kCritical));
  // Escaped only for a service that parses markup; another would show the entities as text. The
  // summary is sent as it is in both cases.
  const std::string body = capabilities_->body_markup ? escape_markup(message.body) : message.body;
  // The id 0 asks for a new notification instead of replacing one, and the gint32 -1 leaves the
  // expiry time to the service.
  g_dbus_connection_call(
      bus_, kService, kPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name_.c_str(), guint32{0}, icon_.c_str(),
                    message.summary.c_str(), body.c_str(), &actions, &hints, gint32{-1}),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes over the heap-allocated callback, so it is freed on every path, also when it is
        // not called.
        std::unique_ptr<Sent> done(static_cast<Sent*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
          if (!cancelled(error))  // else going away: nothing may be called
            (*done)(std::nullopt, error->message);
          g_error_free(error);
          return;
        }
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        (*done)(id, {});
      },
      new Sent([this, sent = std::move(sent)](std::optional<guint32> id, const std::string& error) {
        if (!id)  // no service, or a reply of the wrong type (GDBus checks it against "(u)")
          warn("the notification service did not show a notification: " + error);
        sent(id, error);
      }));
}

gboolean DesktopNotifications::on_show(WebKitWebView* view, WebKitNotification* notification,
                                       gpointer self) {
  auto* ref =
      static_cast<WebviewRef*>(g_object_get_data(G_OBJECT(view), "platform-notifications-webview"));
  if (ref) {
    // The service's answer comes after this signal handler has returned, so a reference is held.
    // The copies in the later callbacks share it, and the last one releases it.
    NotificationRef held(WEBKIT_NOTIFICATION(g_object_ref(notification)),
                         [](WebKitNotification* n) { g_object_unref(n); });
    static_cast<DesktopNotifications*>(self)->show_page_notification(std::move(held), *ref);
  }
  return TRUE;  // shown here, or not at all
}

void DesktopNotifications::show_page_notification(NotificationRef notification,
                                                  WebviewRef webview) {
  if (!bus())
    return;
  when_known([this, notification = std::move(notification), webview = std::move(webview)] {
    const char* title = webkit_notification_get_title(notification.get());
    const char* body = webkit_notification_get_body(notification.get());
    Message message{title ? title : "", body ? body : "", {{kDefaultAction, "Open"}}, false};
    send(message, [this, notification, webview](std::optional<guint32> id, const std::string&) {
      if (!id)
        return;  // no service: the page's notification is not shown
      // Clears any old entry under an id the service hands out again. Plain assignment would
      // replace the entry but leave the old notification's "closed" handler connected.
      forget(*id);
      shown_[*id] = PageShown{notification, webview};
      // The page closed it (notification.close(), or its document went away).
      g_signal_connect(notification.get(), "closed",
                       G_CALLBACK(+[](WebKitNotification* n, gpointer s) {
                         static_cast<DesktopNotifications*>(s)->page_closed(n);
                       }),
                       this);
    });
  });
}

// The signal brings only the object, so the entry is found by comparing pointers.
void DesktopNotifications::page_closed(WebKitNotification* notification) {
  for (auto& [id, shown] : shown_) {
    auto* page = std::get_if<PageShown>(&shown);
    if (!page || page->notification.get() != notification)
      continue;
    guint32 closing = id;
    // Nobody waits for the answer, and without the cancellable the request is not withdrawn when
    // this object goes away.
    g_dbus_connection_call(bus_, kService, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", closing), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    // Dropped at once, so the NotificationClosed signal that follows finds no entry. Erasing also
    // invalidates the loop's iterator, hence the return right after it.
    forget(closing);
    return;
  }
}

// Every failure is reported through handlers.failed: before this returns when there is no bus,
// otherwise once the service has answered.
void DesktopNotifications::notify(Notice notice, NoticeHandlers handlers) {
  if (!bus()) {
    if (handlers.failed)
      handlers.failed("there is no session bus to reach the notification service");
    return;
  }
  when_known([this, notice = std::move(notice), handlers = std::move(handlers)]() mutable {
    Message message{notice.summary, notice.body, {}, notice.urgency == NoticeUrgency::critical};
    std::vector<std::string> ids;
    for (const NoticeAction& action : notice.actions) {
      message.actions.emplace_back(action.id, action.label);
      ids.push_back(action.id);
    }
    // With two actions and a service without buttons, the text is still shown, but failed is
    // called and no entry is stored, so later signals for that id are ignored.
    const bool buttons_lost = !ids.empty() && !capabilities_->actions;
    send(message, [this, ids = std::move(ids), handlers = std::move(handlers), buttons_lost](
                      std::optional<guint32> id, const std::string& error) mutable {
      if (!id) {
        if (handlers.failed)
          handlers.failed("the notification service did not show it (" + error + ")");
        return;
      }
      if (buttons_lost) {  // shown as text; the caller offers the actions otherwise
        if (handlers.failed)
          handlers.failed("the notification service shows no buttons");
        return;
      }
      forget(*id);
      shown_[*id] = NoticeShown{std::move(ids), std::move(handlers)};
    });
  });
}

void DesktopNotifications::forget(guint32 id) {
  auto found = shown_.find(id);
  if (found == shown_.end())
    return;
  // Disconnected before the erase, which drops this object's reference to the notification. An
  // unknown id changes nothing, so callers need not check first.
  if (auto* page = std::get_if<PageShown>(&found->second))
    g_signal_handlers_disconnect_by_data(page->notification.get(), this);
  shown_.erase(found);
}

void DesktopNotifications::on_service_signal(GDBusConnection*, const char*, const char*,
                                             const char*, const char* signal, GVariant* params,
                                             gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  const bool invoked = g_strcmp0(signal, "ActionInvoked") == 0;
  const bool closed = g_strcmp0(signal, "NotificationClosed") == 0;
  if (!invoked && !closed)
    return;  // ActivationToken and the like: nothing of ours
  const char* expected = invoked ? "(us)" : "(uu)";
  // Reading a variant with a format that does not match its type is a programming error in GLib,
  // so the type the sender chose is checked before g_variant_get.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(expected))) {
    self->warn(std::string("ignored the notification service's ") + signal + " signal of type " +
               type_of(params) + " (expected " + expected + ")");
    return;
  }
  guint32 id = 0;
  if (invoked) {
    const char* action = "";
    g_variant_get(params, "(u&s)", &id, &action);
    self->action_invoked(id, action);
  } else {
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    self->closed(id, reason);
  }
}

void DesktopNotifications::action_invoked(guint32 id, const std::string& action) {
  auto found = shown_.find(id);
  if (found == shown_.end())
    return;  // another application's notification: the signal goes to every listener
  if (auto* page = std::get_if<PageShown>(&found->second)) {
    if (action != kDefaultAction)
      return warn("ignored the notification service's action \"" + action +
                  "\", which the page's notification does not have");
    // Copied first, so that the listener gets a valid reference even if the click leads to the
    // entry being removed. The entry otherwise stays until the notification is closed.
    WebviewRef webview = page->webview;
    webkit_notification_clicked(page->notification.get());
    if (on_click_)
      on_click_(webview);
    return;
  }
  auto& notice = std::get<NoticeShown>(found->second);
  if (std::find(notice.action_ids.begin(), notice.action_ids.end(), action) ==
      notice.action_ids.end())
    return warn("ignored the notification service's action \"" + action +
                "\", which the notice does not have");
  // Moved out because forget destroys the entry. The handler runs last, when shown_ is already up
  // to date, so it may start another notice.
  NoticeHandlers handlers = std::move(notice.handlers);
  forget(id);  // over: the close that follows is not a dismissal
  if (handlers.chosen)
    handlers.chosen(action);
}

void DesktopNotifications::closed(guint32 id, guint32 reason) {
  auto found = shown_.find(id);
  if (found == shown_.end())
    return;
  // The caller hears whether the user dismissed the notice: reason 2 gives true, any other false.
  // As above, the entry goes before the handler runs.
  if (auto* notice = std::get_if<NoticeShown>(&found->second)) {
    NoticeHandlers handlers = std::move(notice->handlers);
    forget(id);
    if (handlers.closed)
      handlers.closed(reason == kDismissed);
    return;
  }
  // For a page's notification only the entry and its signal connection are dropped; the page is
  // not told from here.
  forget(id);
}

}  // namespace platform::gtk
