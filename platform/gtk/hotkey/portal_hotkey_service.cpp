/*
 * Binds shortcuts through the desktop portal, giving each one a session of its own, and turns
 * Activated and Deactivated signals into handler calls. open() reads the interface version, looks
 * up the portal's unique name and subscribes to both signals. bind() runs CreateSession and, from
 * its answer, BindShortcuts; both go through request(), which takes the result from a Response
 * signal rather than from the method's reply. A shortcut is released by closing its session. The
 * list and the outstanding requests share the Binding, whose closed flag tells a late answer that
 * the shortcut was unregistered.
 */
#include "platform/gtk/hotkey/portal_hotkey_service.h"

#include <gio/gio.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/hotkey/portal_trigger.h"

namespace platform::hotkey {
namespace {

// The well-known name serves only to reach the portal in open() and to find its owner; later calls
// and subscriptions use the unique name in portal_owner.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// Reading the version may start the portal through D-Bus activation.
constexpr int kProbeTimeoutMs = 10000;

// Removes the D-Bus error name that GDBus puts before a remote message, changing the error in
// place. The caller still owns the error and clears it.
std::string error_text(GError* error) {
  if (error == nullptr)
    return "unknown error";
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

// The portal's answer codes of a request.
std::string response_reason(guint32 response) {
  // Code 0 means success and is handled by the callers before they ask for a reason. A code
  // without a text of its own is shown as a number: 3 gives "the portal answered 3".
  switch (response) {
    case 1:
      return "the request was cancelled";
    case 2:
      return "the request was ended by the portal";
    default:
      return "the portal answered " + std::to_string(response);
  }
}

// An a{sv} of strings, floating, as the portal takes options and shortcut properties.
GVariant* string_dict(std::initializer_list<std::pair<const char*, const std::string&>> entries) {
  // The entries only refer to their strings, which must outlive this call; the variant holds
  // copies. The caller has to put the floating result into a container or a call, which then owns
  // it.
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const auto& [key, value] : entries)
    g_variant_builder_add(&builder, "{sv}", key, g_variant_new_string(value.c_str()));
  return g_variant_builder_end(&builder);
}

// Goes through three stages: no session yet, a session without a confirmed shortcut, and bound.
// Unregistering can happen in any of them, and a pending answer still holds the binding after it
// has left the list.
struct Binding {
  Shortcut shortcut;
  std::string id;       // the shortcut's id in its session: its canonical text
  std::string session;  // object path; empty until the session exists
  bool bound = false;
  bool closed = false;  // unregistered while the portal was still answering
  // The last signal seen was a press; a release without one is not passed on.
  bool pressed = false;
};

}  // namespace

// Shared ownership lets a pending request hold a weak reference, so an answer that arrives after
// the service is destroyed finds nothing to call.
struct PortalHotkeyService::Impl : std::enable_shared_from_this<Impl> {
  Handler handler;
  GDBusConnection* bus = nullptr;
  GMainContext* context = nullptr;
  uint32_t version = 0;
  std::string sender;        // our unique name as request paths spell it: ":1.42" -> "1_42"
  std::string portal_owner;  // the portal's unique name: only its signals count
  // Subscription ids, where 0 means not subscribed: the destructor relies on it when open() fails
  // before subscribing.
  guint activated = 0;
  guint deactivated = 0;
  // Counts up for the life of the service, so that no two of its requests share an object path.
  uint64_t next_token = 1;
  // Includes shortcuts the portal has not confirmed yet, which is how a duplicate bind() is caught
  // early.
  std::vector<std::shared_ptr<Binding>> bindings;

  const Logger* logger = nullptr;

  ~Impl();
  void diagnostic(const std::string& text) const {
    if (logger)
      logger->warn(kLogTarget, "desktop portal: " + text);
  }
  // One bind() uses three tokens. For the first, alone, they are tessamo_1 for the CreateSession
  // request, tessamo_2 for the session and tessamo_3 for the BindShortcuts request.
  std::string token() { return "tessamo_" + std::to_string(next_token++); }
  void on_signal(const char* member, GVariant* parameters);
  void close_session(const std::string& path);
  // Calls a portal method that answers through a Request object; `answered` gets the response
  // code and results (or an error text when the call itself failed).
  using Answered = std::function<void(Result<std::pair<guint32, GVariant*>>)>;
  void request(const char* method, GVariant* parameters, const std::string& token,
               Answered answered);
  void create_session(std::shared_ptr<Binding> binding, std::string description, Done done);
  void bind_in_session(std::shared_ptr<Binding> binding, const std::string& description, Done done);
};

namespace {

// One outstanding request, shared by its Response subscription and its method call.
struct PendingRequest {
  std::weak_ptr<PortalHotkeyService::Impl> impl;
  PortalHotkeyService::Impl::Answered answered;
  guint subscription = 0;
  // A failed method call and a Response can both try to end the request; the first one wins and
  // the other is ignored.
  bool done = false;
};
using PendingPtr = std::shared_ptr<PendingRequest>;

// Ends a request once: marks it done, removes its subscription, then hands over the outcome. When
// the service is already gone, the outcome is dropped and the callback is not called.
void finish(const PendingPtr& pending, Result<std::pair<guint32, GVariant*>> outcome) {
  if (pending->done)
    return;
  pending->done = true;
  // This strong reference keeps the Impl alive throughout `answered`, whose callbacks use a raw
  // pointer to it and may run user code that destroys the service.
  auto impl = pending->impl.lock();
  if (!impl)
    return;
  // A request gets one Response, so its subscription is not needed any more. Unsubscribing also
  // leads to the release of the PendingPtr that the subscription owns.
  if (pending->subscription != 0)
    g_dbus_connection_signal_unsubscribe(impl->bus, std::exchange(pending->subscription, 0));
  pending->answered(std::move(outcome));
}

void on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                 GVariant* parameters, gpointer data) {
  // A copy, not a reference: finish() ends the subscription that owns `data`, and the request has
  // to outlast that.
  const PendingPtr pending = *static_cast<PendingPtr*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
    // Not a Response as the portal sends it: the request failed, whatever it meant to say.
    const std::string type = g_variant_get_type_string(parameters);
    if (auto impl = pending->impl.lock())
      impl->diagnostic("ignored a Response of type " + type);
    finish(pending, make_error("the desktop portal answered with a Response of type " + type));
    return;
  }
  guint32 response = 2;
  GVariant* results = nullptr;
  // "@a{sv}" gives a new reference to the results. It is released after finish(), so a callback
  // only borrows them and copies what it keeps.
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  finish(pending, std::pair<guint32, GVariant*>{response, results});
  g_variant_unref(results);
}

}  // namespace

PortalHotkeyService::Impl::~Impl() {
  // A binding whose session is still being created has no path yet, so there is nothing to close
  // for it.
  for (const auto& binding : bindings) {
    if (!binding->session.empty())
      close_session(binding->session);
  }
  if (bus != nullptr) {
    // Both subscriptions carry a raw pointer to this object and must not outlive it.
    if (activated != 0)
      g_dbus_connection_signal_unsubscribe(bus, activated);
    if (deactivated != 0)
      g_dbus_connection_signal_unsubscribe(bus, deactivated);
    // The Close calls are only queued until now; the flush writes them out before the connection
    // is let go.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  if (context != nullptr)
    g_main_context_unref(context);
}

// A session is an object of its own, addressed by its path. The answer is not awaited, so this
// also works from the destructor.
void PortalHotkeyService::Impl::close_session(const std::string& path) {
  g_dbus_connection_call(bus, portal_owner.c_str(), path.c_str(), kSessionInterface, "Close",
                         nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void PortalHotkeyService::Impl::on_signal(const char* member, GVariant* parameters) {
  // Checked first because g_variant_get needs a value that matches its format string.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
    diagnostic(std::string("ignored a signal ") + member + " of type " +
               g_variant_get_type_string(parameters));
    return;
  }
  const char* session = nullptr;
  const char* id = nullptr;
  guint64 timestamp = 0;
  // The strings are borrowed from parameters, and the null in the last place skips the options.
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, nullptr);
  // Only two members are subscribed to this function, so whatever is not Activated is a release.
  const bool press = std::string_view(member) == "Activated";
  for (const auto& binding : bindings) {
    // Both the session and the id have to match: the id is the shortcut's text, and the session
    // tells this binding from another one with the same text, such as one unregistered earlier.
    if (!binding->bound || binding->session != session || binding->id != id)
      continue;
    // The desktop reports a press once per key-down; a release counts only after a press (not
    // every desktop sends releases, so a press never waits for one).
    if (!press && !binding->pressed)
      return;
    // With the signals Activated, Deactivated, Deactivated the handler sees a press and a release;
    // the second release finds pressed false and is dropped above. Two Activated in a row give two
    // presses.
    binding->pressed = press;
    // The handler may erase this binding, so it gets a copy that lives on the stack.
    const Shortcut shortcut = binding->shortcut;
    // Last: the handler may unregister shortcuts or destroy the service.
    handler(shortcut,
            ShortcutEvent{shortcut.id(), press ? ShortcutState::pressed : ShortcutState::released});
    // The list may have changed inside the handler, so the loop must not go on.
    return;
  }
}

// Works in two halves: the method call tells whether the portal took the request, and the Response
// signal on the request's object brings the result. `token` must be the handle_token inside
// `parameters`, otherwise the path listened to is not the one that answers.
void PortalHotkeyService::Impl::request(const char* method, GVariant* parameters,
                                        const std::string& token, Answered answered) {
  // Owned jointly by the subscription and the call, each through a heap-allocated PendingPtr of
  // its own, since either can finish first.
  auto pending =
      std::make_shared<PendingRequest>(PendingRequest{weak_from_this(), std::move(answered)});
  // The portal builds the request's path from the caller's name and token, so it is known
  // beforehand: sender "1_42" and token "tessamo_1" give
  // /org/freedesktop/portal/desktop/request/1_42/tessamo_1.
  const std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
  // Subscribed before the call, so that a quick answer is not missed.
  pending->subscription = g_dbus_connection_signal_subscribe(
      bus, portal_owner.c_str(), kRequestInterface, "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, new PendingPtr(pending),
      [](gpointer data) { delete static_cast<PendingPtr*>(data); });
  g_dbus_connection_call(
      bus, portal_owner.c_str(), kPortalPath, kShortcutsInterface, method, parameters,
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingPtr> p(static_cast<PendingPtr*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // No Response will follow a failed call, so the request ends here and its subscription
        // goes with it.
        if (reply == nullptr) {
          finish(*p, make_error(error_text(error)));
          g_clear_error(&error);
        } else {
          // The reply holds just the request's path, which is already known; the request stays
          // open until its Response.
          g_variant_unref(reply);
        }
      },
      new PendingPtr(pending));
}

// First half of a bind. On success it goes straight on to bind_in_session(), so `done` is called
// once, by whichever half ends the attempt.
void PortalHotkeyService::Impl::create_session(std::shared_ptr<Binding> binding,
                                               std::string description, Done done) {
  // Taken before the options are built, because the same token goes both into the options and into
  // the path that request() listens on.
  const std::string request_token = token();
  const std::string session_token = token();
  GVariant* options =
      string_dict({{"handle_token", request_token}, {"session_handle_token", session_token}});
  const std::string text = binding->shortcut.to_string();
  // The callback may hold a plain `this`, since finish() calls it only while it has a strong
  // reference to the Impl.
  request("CreateSession", g_variant_new("(@a{sv})", options), request_token,
          [this, binding, description = std::move(description), done = std::move(done),
           text](Result<std::pair<guint32, GVariant*>> outcome) {
            if (!outcome)
              return done(make_error("the desktop portal refused a session for " + text + ": " +
                                     outcome.error().message));
            auto [response, results] = *outcome;
            const char* session = nullptr;
            // The handle is accepted as a string or as an object path; the second look-up runs
            // only when the first finds no string.
            if (response == 0 && !g_variant_lookup(results, "session_handle", "&s", &session))
              g_variant_lookup(results, "session_handle", "&o", &session);
            if (response != 0 || session == nullptr)
              return done(make_error("the desktop portal refused a session for " + text + ": " +
                                     (response != 0 ? response_reason(response)
                                                    : std::string("no session in its answer"))));
            // Copied out of the results, which are released once the callback returns. From now on
            // unregister() and the destructor can close the session themselves.
            binding->session = session;
            // When unregister() ran, the path was not known yet, so it could not close the
            // session; that is made up for here, before any shortcut is bound.
            if (binding->closed) {
              close_session(binding->session);
              return done(make_error(text + " was unregistered before the portal bound it"));
            }
            bind_in_session(binding, description, done);
          });
}

// Second half of a bind: asks for one shortcut in the binding's session, which must already be
// set. The trigger is no more than a preference; what decides is whether the answer lists the id.
void PortalHotkeyService::Impl::bind_in_session(std::shared_ptr<Binding> binding,
                                                const std::string& description, Done done) {
  const std::string request_token = token();
  const std::string trigger = portal_trigger(binding->shortcut);
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  // The tuple takes over the floating property dictionary, and g_variant_new below ends the
  // builder, so neither is released here.
  g_variant_builder_add(
      &shortcuts, "(s@a{sv})", binding->id.c_str(),
      string_dict({{"description", description}, {"preferred_trigger", trigger}}));
  GVariant* options = string_dict({{"handle_token", request_token}});
  const std::string text = binding->shortcut.to_string();
  request(
      "BindShortcuts",
      g_variant_new("(oa(sa{sv})s@a{sv})", binding->session.c_str(), &shortcuts, "", options),
      request_token,
      [this, binding, done = std::move(done), text](Result<std::pair<guint32, GVariant*>> outcome) {
        // Closes the session before giving up the binding, as a session without its shortcut would
        // serve nothing. The binding leaves the list before `done` hears of the refusal.
        const auto refuse = [&](const std::string& reason) {
          close_session(binding->session);
          std::erase(bindings, binding);
          done(make_error("the desktop portal refused " + text + ": " + reason));
        };
        // Comes before the look at the outcome, so a shortcut dropped midway is reported as
        // unregistered even if the portal answered with an error as well.
        if (binding->closed) {
          close_session(binding->session);
          return done(make_error(text + " was unregistered before the portal bound it"));
        }
        if (!outcome)
          return refuse(outcome.error().message);
        auto [response, results] = *outcome;
        if (response != 0)
          return refuse(response_reason(response));
        // Bound only if the answer lists it.
        bool listed = false;
        // Of another type, the list counts as missing: nothing is bound.
        GVariant* list = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
        // Without a usable list, `listed` stays false and the bind is refused, although the
        // response code was 0.
        if (list != nullptr) {
          GVariantIter iter;
          g_variant_iter_init(&iter, list);
          const char* id = nullptr;
          GVariant* props = nullptr;
          while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &props)) {
            // Keeps an earlier match while the loop runs on. An answer with other ids only, or an
            // empty list, leaves it false.
            listed = listed || binding->id == id;
            // g_variant_iter_next hands out a new reference to the properties in every round; the
            // id is only borrowed.
            g_variant_unref(props);
          }
          g_variant_unref(list);
        }
        if (!listed)
          return refuse("it is not among the shortcuts the portal bound");
        // Set before `done`, so signals for the shortcut count from the time the caller learns of
        // the success.
        binding->bound = true;
        done(ok_status());
      });
}

PortalHotkeyService::PortalHotkeyService(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Lets go of the Impl, whose destructor closes the sessions. If an answer is being handled just
// then, that happens when its callback returns.
PortalHotkeyService::~PortalHotkeyService() = default;

// Either variable is enough, and an empty WAYLAND_DISPLAY counts as unset: with "" and the type
// "x11" this is false, with "" and "wayland" it is true.
bool PortalHotkeyService::wayland_session() {
  const char* display = g_getenv("WAYLAND_DISPLAY");
  const char* type = g_getenv("XDG_SESSION_TYPE");
  return (display != nullptr && *display != '\0') ||
         (type != nullptr && std::string_view(type) == "wayland");
}

// Blocks while it probes the portal and returns a service only when the interface is there and
// both signals are subscribed; otherwise the error text says which step failed.
Result<std::unique_ptr<PortalHotkeyService>> PortalHotkeyService::open(Handler handler,
                                                                       GMainContext* context,
                                                                       const Logger* logger) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string text = "no session bus for the desktop portal: " + error_text(error);
    g_clear_error(&error);
    return make_error(text);
  }
  auto impl = std::make_shared<Impl>();
  // The Impl owns the connection from here, so the error returns below need not release it.
  impl->bus = bus;
  impl->handler = std::move(handler);
  impl->logger = logger;
  // Takes a reference in both cases. Without a context given, the thread-default one of the
  // calling thread is used.
  impl->context =
      context != nullptr ? g_main_context_ref(context) : g_main_context_ref_thread_default();

  // Asked through the well-known name and before the owner is looked up: this call may start the
  // portal, and GetNameOwner finds an owner only once it runs.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    std::string text = "the desktop portal offers no GlobalShortcuts: " + error_text(error);
    g_clear_error(&error);
    return make_error(text);
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // A value of another type leaves the version at 0, which the check below treats as no
  // GlobalShortcuts at all.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
    impl->version = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  if (impl->version == 0)
    return make_error("the desktop portal offers no GlobalShortcuts (no version)");

  // Signals are told from forgeries by their sender: the unique name that owns the portal now.
  reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "GetNameOwner",
                                      g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(s)"),
                                      G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    std::string text = "the desktop portal went away: " + error_text(error);
    g_clear_error(&error);
    return make_error(text);
  }
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  // Copied before the reply it points into is released.
  impl->portal_owner = owner;
  g_variant_unref(reply);

  std::string sender = g_dbus_connection_get_unique_name(bus);
  // Only a leading colon is cut off; then the dots become underscores, since D-Bus object paths do
  // not allow them.
  sender.erase(0, sender.starts_with(':') ? 1 : 0);
  std::replace(sender.begin(), sender.end(), '.', '_');
  impl->sender = std::move(sender);

  // Signals are dispatched in the thread-default context at subscription time.
  g_main_context_push_thread_default(impl->context);
  // Both signals share one callback, which tells them apart by the member name; the ids are kept
  // for the destructor.
  for (auto [member, id] :
       {std::pair{"Activated", &impl->activated}, std::pair{"Deactivated", &impl->deactivated}}) {
    *id = g_dbus_connection_signal_subscribe(
        bus, impl->portal_owner.c_str(), kShortcutsInterface, member, kPortalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char* signal,
           GVariant* parameters,
           gpointer data) { static_cast<Impl*>(data)->on_signal(signal, parameters); },
        impl.get(), nullptr);
  }
  g_main_context_pop_thread_default(impl->context);
  return std::unique_ptr<PortalHotkeyService>(new PortalHotkeyService(std::move(impl)));
}

// Starts the asynchronous work and returns. Except for a duplicate, which is refused at once,
// `done` is called from a later answer.
void PortalHotkeyService::bind(const Shortcut& shortcut, const std::string& description,
                               Done done) {
  if (is_registered(shortcut))
    return done(make_error(shortcut.to_string() + " is already registered"));
  auto binding = std::make_shared<Binding>();
  binding->shortcut = shortcut;
  binding->id = shortcut.to_string();
  // Added before the portal is asked, so the shortcut is taken while the request is under way.
  impl_->bindings.push_back(binding);
  // Pushed so that the first request's reply and Response are delivered on the service's context.
  g_main_context_push_thread_default(impl_->context);
  // Wraps `done` to take the binding off the list on any failure, for create_session() leaves that
  // to its caller. After a refusal in bind_in_session() the binding is already off and the erase
  // finds nothing.
  impl_->create_session(binding, description.empty() ? binding->id : description,
                        [impl = std::weak_ptr<Impl>(impl_), binding, done](Status status) {
                          if (!status) {
                            if (auto alive = impl.lock())
                              std::erase(alive->bindings, binding);
                          }
                          done(std::move(status));
                        });
  g_main_context_pop_thread_default(impl_->context);
}

Status PortalHotkeyService::unregister(const Shortcut& shortcut) {
  auto& bindings = impl_->bindings;
  const auto found = std::find_if(bindings.begin(), bindings.end(),
                                  [&](const auto& b) { return b->shortcut == shortcut; });
  if (found == bindings.end())
    return make_error(shortcut.to_string() + " is not registered");
  (*found)->closed = true;
  // Without a session path the request is still pending; the closed flag then makes its answer
  // close the new session.
  if (!(*found)->session.empty())
    impl_->close_session((*found)->session);
  // Pending callbacks own the binding too, so erasing it here does not pull it from under them.
  bindings.erase(found);
  return ok_status();
}

Status PortalHotkeyService::unregister_all() {
  // Swaps in an empty list first, so the shortcuts no longer count as registered while their
  // sessions are being closed.
  for (const auto& binding : std::exchange(impl_->bindings, {})) {
    binding->closed = true;
    if (!binding->session.empty())
      impl_->close_session(binding->session);
  }
  return ok_status();
}

// Also true while the portal has yet to answer; `bound` plays no part here.
bool PortalHotkeyService::is_registered(const Shortcut& shortcut) const {
  return std::any_of(impl_->bindings.begin(), impl_->bindings.end(),
                     [&](const auto& b) { return b->shortcut == shortcut; });
}

// Not 0 for a service that open() returned, because open() fails without a version.
uint32_t PortalHotkeyService::version() const {
  return impl_->version;
}

}  // namespace platform::hotkey
