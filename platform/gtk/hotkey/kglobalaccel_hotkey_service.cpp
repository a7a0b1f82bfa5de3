/*
 * Binds shortcuts as actions of one KDE component over the session bus and turns the component's
 * press and release signals into handler calls. open() checks that the service is running and
 * records its unique name. bind() lists a Binding and starts a chain of asynchronous calls:
 * doRegister, setShortcut twice, then getComponent, whose object path is where the signals are
 * subscribed. The list and the chain share the Binding, so unregistering midway leaves a closed
 * flag for the chain's last step to find. Replies hold the Impl weakly and are dropped once the
 * service is gone.
 */
#include "platform/gtk/hotkey/kglobalaccel_hotkey_service.h"

#include <gio/gio.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/gtk/hotkey/qt_key.h"

namespace platform::hotkey {
namespace {

constexpr const char* kName = "org.kde.kglobalaccel";
constexpr const char* kPath = "/kglobalaccel";
constexpr const char* kInterface = "org.kde.KGlobalAccel";
// Methods are called on kInterface at kPath; the signals arrive on this interface, from the object
// path that getComponent returns.
constexpr const char* kComponentInterface = "org.kde.kglobalaccel.Component";
constexpr const char* kCompositorName = "org.kde.KWin";
// Bounds each blocking name look-up in open(). With require_compositor there are two of them, so
// together they can hold the caller for up to 20 s.
constexpr int kProbeTimeoutMs = 10000;
// setShortcut's flags: the keys are the action's default; the keys are present (in use), and
// the user's own choice, when there is one, wins over them.
constexpr guint32 kIsDefault = 1;
constexpr guint32 kSetPresent = 2;

// Strips the "GDBus.Error:<name>: " prefix that GDBus puts before a remote error's message. The
// error is changed in place and still belongs to the caller, who has to clear it.
std::string error_text(GError* error) {
  if (error == nullptr)
    return "unknown error";
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

struct Binding {
  Shortcut shortcut;
  std::string action;  // the action's name in the component: the shortcut's text
  std::string description;
  // Set by the last step of the chain. Until then signals for the action are skipped and
  // unregistering sends nothing to the service.
  bool bound = false;
  bool closed = false;  // unregistered while the service was still answering
};

}  // namespace

// Held by a shared_ptr so that a pending call can keep a weak reference and notice that the
// service was destroyed before the answer came.
struct KGlobalAccelHotkeyService::Impl : std::enable_shared_from_this<Impl> {
  Handler handler;
  Component component;
  GDBusConnection* bus = nullptr;
  GMainContext* context = nullptr;
  const Logger* logger = nullptr;
  std::string owner;  // the service's unique name: only its signals count
  std::string component_path;
  guint subscription = 0;
  // Holds pending bindings as well as bound ones, so a shortcut counts as registered from the
  // moment bind() accepts it.
  std::vector<std::shared_ptr<Binding>> bindings;

  ~Impl() {
    if (bus != nullptr) {
      // The subscription carries a raw pointer to this object, so it has to end before the object
      // does.
      if (subscription != 0)
        g_dbus_connection_signal_unsubscribe(bus, subscription);
      for (const auto& binding : bindings) {
        if (binding->bound)
          set_inactive(*binding);
      }
      // The setInactive calls above are only queued; flushing writes them out before this
      // reference to the connection is dropped.
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (context != nullptr)
      g_main_context_unref(context);
  }

  void diagnostic(const std::string& text) const {
    if (logger)
      logger->warn(kLogTarget, "KDE global shortcuts: " + text);
  }

  // [component, action, component's friendly name, action's friendly name]
  GVariant* action_id(const Binding& binding) const {
    // The strings are copied into the variant, so the array may point into the binding. The result
    // is floating and is taken over by the "(@as…)" tuple it is put into.
    const char* parts[] = {component.component.c_str(), binding.action.c_str(),
                           component.friendly_name.c_str(), binding.description.c_str()};
    return g_variant_new_strv(parts, 4);
  }

  // Sent without a callback: the reply is not awaited and a failure goes unreported, which lets
  // the destructor use it too.
  void set_inactive(const Binding& binding) {
    g_dbus_connection_call(bus, owner.c_str(), kPath, kInterface, "setInactive",
                           g_variant_new("(@as)", action_id(binding)), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  // A call to the service; `answered` gets its reply (of `reply_type`) or an error text, only
  // while the service is alive.
  using Answered = std::function<void(Impl&, Result<GVariant*>)>;
  void call(const char* method, GVariant* parameters, const char* reply_type, Answered answered) {
    struct Pending {
      std::weak_ptr<Impl> impl;
      Answered answered;
    };
    // A reply that does not match reply_type comes back as an error, so the callbacks can unpack
    // theirs without checking the type. With a null reply_type, as for doRegister, a reply of any
    // type will do.
    g_dbus_connection_call(
        bus, owner.c_str(), kPath, kInterface, method, parameters,
        reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          GError* error = nullptr;
          GVariant* reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          // The strong reference lasts until the callback returns, so the Impl stays alive even if
          // `answered` leads to the service being destroyed.
          auto impl = pending->impl.lock();
          if (impl) {
            if (reply)
              pending->answered(*impl, reply);
            else
              pending->answered(*impl, make_error(error_text(error)));
          }
          // Released after `answered` has run: the callback only borrows the reply and must copy
          // what it wants to keep.
          if (reply)
            g_variant_unref(reply);
          g_clear_error(&error);
        },
        new Pending{weak_from_this(), std::move(answered)});
  }

  void on_signal(const char* member, GVariant* parameters) {
    // The subscription names no member, so every signal of the component interface arrives here;
    // those other than the two are dropped without a warning.
    const bool press = g_strcmp0(member, "globalShortcutPressed") == 0;
    if (!press && g_strcmp0(member, "globalShortcutReleased") != 0)
      return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssx)"))) {
      diagnostic(std::string("ignored a signal ") + member + " of type " +
                 g_variant_get_type_string(parameters));
      return;
    }
    const char* from_component = nullptr;
    const char* action = nullptr;
    gint64 timestamp = 0;
    // "&s" borrows the strings from parameters, so they are not freed here and last as long as the
    // signal's arguments do.
    g_variant_get(parameters, "(&s&sx)", &from_component, &action, &timestamp);
    if (component.component != from_component)
      return;
    for (const auto& binding : bindings) {
      if (!binding->bound || binding->action != action)
        continue;
      // Copied to the stack because the handler may erase this binding from the list while it is
      // still using the shortcut.
      const Shortcut shortcut = binding->shortcut;
      // Last: the handler may unregister shortcuts or destroy the service.
      handler(shortcut, ShortcutEvent{shortcut.id(),
                                      press ? ShortcutState::pressed : ShortcutState::released});
      // Leaves without touching the list again: the handler may have changed it, which would
      // invalidate the loop's iterators.
      return;
    }
  }

  void subscribe(const std::string& path) {
    // All bindings belong to the same component, so the first one to get this far subscribes for
    // the others as well.
    if (subscription != 0)
      return;
    component_path = path;
    // GDBus delivers a signal on the context that is thread-default when the subscription is made.
    g_main_context_push_thread_default(context);
    subscription = g_dbus_connection_signal_subscribe(
        bus, owner.c_str(), kComponentInterface, nullptr, component_path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char* member,
           GVariant* parameters,
           gpointer data) { static_cast<Impl*>(data)->on_signal(member, parameters); },
        this, nullptr);
    g_main_context_pop_thread_default(context);
  }

  // Each call starts from the reply to the one before, since an action has to be registered before
  // keys can be set for it. The first setShortcut records the key as the default, the second puts
  // it in use. Whichever step fails, `refuse` ends the chain and `done` gets the reason.
  void bind(std::shared_ptr<Binding> binding, int32_t key, Done done) {
    const std::string text = binding->shortcut.to_string();
    auto refuse = [binding, done, text](Impl& self, const std::string& reason) {
      // Removed before `done` runs, so the callback already finds the shortcut free and may bind
      // it again. If unregister() took the binding out earlier, this erases nothing.
      std::erase(self.bindings, binding);
      done(make_error("KDE's global shortcut service refused " + text + ": " + reason));
    };
    // Builds a new one-element array for each call, because the floating variant is consumed by
    // the tuple it goes into.
    auto keys = [key] {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("ai"));
      g_variant_builder_add(&b, "i", key);
      return g_variant_builder_end(&b);
    };
    call("doRegister", g_variant_new("(@as)", action_id(*binding)), nullptr,
         [=](Impl& self, Result<GVariant*> registered) {
           if (!registered)
             return refuse(self, registered.error().message);
           self.call("setShortcut",
                     g_variant_new("(@as@aiu)", self.action_id(*binding), keys(), kIsDefault),
                     "(ai)", [=](Impl& me, Result<GVariant*> defaulted) {
                       if (!defaulted)
                         return refuse(me, defaulted.error().message);
                       me.call(
                           "setShortcut",
                           g_variant_new("(@as@aiu)", me.action_id(*binding), keys(), kSetPresent),
                           "(ai)", [=](Impl& it, Result<GVariant*> present) {
                             if (!present)
                               return refuse(it, present.error().message);
                             // The reply lists the keys the action really has. Only their number
                             // counts, since the user may have chosen other keys than the one
                             // asked for: a list of one goes on to getComponent, an empty list is
                             // a refusal.
                             GVariant* given = g_variant_get_child_value(*present, 0);
                             const gsize count = g_variant_n_children(given);
                             g_variant_unref(given);
                             if (count == 0)
                               return refuse(it, "it gave the action no keys (another holds them)");
                             it.find_component(binding, done, refuse);
                           });
                     });
         });
  }

  template <typename Refuse>
  void find_component(std::shared_ptr<Binding> binding, Done done, Refuse refuse) {
    call("getComponent", g_variant_new("(s)", component.component.c_str()), "(o)",
         [=](Impl& self, Result<GVariant*> found) {
           if (!found)
             return refuse(self, found.error().message);
           // unregister() saw bound still false and sent nothing, so the action that the chain has
           // meanwhile put in use is set inactive here, and `done` gets an error although the
           // service agreed.
           if (binding->closed) {
             self.set_inactive(*binding);
             return done(make_error(binding->shortcut.to_string() +
                                    " was unregistered before KDE's service bound it"));
           }
           // The path points into the reply; subscribe() copies it before the reply is released.
           const char* path = nullptr;
           g_variant_get(*found, "(&o)", &path);
           // Subscribed before `done` reports success, so that a press right after that is already
           // listened for.
           self.subscribe(path);
           binding->bound = true;
           done(ok_status());
         });
  }
};

KGlobalAccelHotkeyService::KGlobalAccelHotkeyService(std::shared_ptr<Impl> impl)
    : impl_(std::move(impl)) {}
// Drops the last lasting reference to the Impl, whose destructor does the cleaning up; if a reply
// is being handled at that moment, this waits until its callback returns.
KGlobalAccelHotkeyService::~KGlobalAccelHotkeyService() = default;

Result<std::unique_ptr<KGlobalAccelHotkeyService>> KGlobalAccelHotkeyService::open(
    Handler handler, Component component, GMainContext* context, const Logger* logger,
    bool require_compositor) {
  if (component.component.empty())
    return make_error("KDE's global shortcut service needs the application's identifier");
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string text = "no session bus for KDE's global shortcut service: " + error_text(error);
    g_clear_error(&error);
    return make_error(text);
  }
  auto impl = std::make_shared<Impl>();
  // From here on ~Impl releases the connection, on the error returns below as well.
  impl->bus = bus;
  impl->handler = std::move(handler);
  impl->component = std::move(component);
  impl->logger = logger;
  // Both branches yield a reference of our own, which ~Impl gives back. A null context means the
  // thread-default one of the thread calling open().
  impl->context =
      context != nullptr ? g_main_context_ref(context) : g_main_context_ref_thread_default();
  // Signals are told from forgeries by their sender: the unique name that owns the service now.
  const auto owner_of = [&](const char* name) -> Result<std::string> {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
        kProbeTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
      std::string text = error_text(error);
      g_clear_error(&error);
      return make_error(text);
    }
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string out = owner;
    g_variant_unref(reply);
    return out;
  };
  auto owner = owner_of(kName);
  if (!owner)
    return make_error(std::string("KDE's global shortcut service (") + kName +
                      ") is not running: " + owner.error().message);
  // In a Wayland session only the compositor sees every key: a service that some program
  // started on its own elsewhere (kglobalaccel5 outside Plasma) would bind and never report.
  if (require_compositor) {
    auto kwin = owner_of(kCompositorName);
    // Two names served by one program have the same unique owner. If both are held by ":1.7" the
    // check passes; with ":1.7" and ":1.30" the service belongs to another program and open()
    // fails.
    if (!kwin || *kwin != *owner)
      return make_error(std::string("KDE's global shortcut service is not KWin's here (") +
                        kCompositorName + " is " + (kwin ? "another program" : "not running") +
                        ")");
  }
  impl->owner = *owner;
  return std::unique_ptr<KGlobalAccelHotkeyService>(new KGlobalAccelHotkeyService(std::move(impl)));
}

void KGlobalAccelHotkeyService::bind(const Shortcut& shortcut, const std::string& description,
                                     Done done) {
  // This refusal and the next call `done` before bind() returns, with nothing listed or sent.
  if (is_registered(shortcut))
    return done(make_error(shortcut.to_string() + " is already registered"));
  const auto key = qt_key(shortcut);
  if (!key)
    return done(make_error("KDE's global shortcut service has no code for the key " +
                           std::string(code_name(shortcut.key))));
  auto binding = std::make_shared<Binding>();
  binding->shortcut = shortcut;
  binding->action = shortcut.to_string();
  binding->description = description.empty() ? binding->action : description;
  // Listed before the first answer, so a second bind() of the same shortcut is refused while this
  // one is pending.
  impl_->bindings.push_back(binding);
  // An asynchronous call answers on the context that is thread-default when it starts, hence the
  // push around the start of the chain.
  g_main_context_push_thread_default(impl_->context);
  impl_->bind(binding, *key, std::move(done));
  g_main_context_pop_thread_default(impl_->context);
}

Status KGlobalAccelHotkeyService::unregister(const Shortcut& shortcut) {
  auto& bindings = impl_->bindings;
  const auto found = std::find_if(bindings.begin(), bindings.end(),
                                  [&](const auto& b) { return b->shortcut == shortcut; });
  if (found == bindings.end())
    return make_error(shortcut.to_string() + " is not registered");
  (*found)->closed = true;
  // A binding still in the chain is only marked closed; find_component() sets its action inactive
  // when it gets there.
  if ((*found)->bound)
    impl_->set_inactive(**found);
  bindings.erase(found);
  return ok_status();
}

Status KGlobalAccelHotkeyService::unregister_all() {
  // The list is emptied first and the loop runs over the old contents, which the exchange hands
  // over.
  for (const auto& binding : std::exchange(impl_->bindings, {})) {
    binding->closed = true;
    if (binding->bound)
      impl_->set_inactive(*binding);
  }
  return ok_status();
}

// True for pending bindings too, not just for those the service has confirmed.
bool KGlobalAccelHotkeyService::is_registered(const Shortcut& shortcut) const {
  return std::any_of(impl_->bindings.begin(), impl_->bindings.end(),
                     [&](const auto& b) { return b->shortcut == shortcut; });
}

}  // namespace platform::hotkey
