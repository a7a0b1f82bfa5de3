/*
 * Claims the application's name on the session bus, or passes this start's request to the instance
 * that already owns it. claim_on_bus opens a private connection, registers the served object and
 * then asks for the name until it owns it, hands over or gives up. On the serving side
 * on_method_call checks a request and asks the bus daemon for the sender's user, and
 * on_caller_user delivers or refuses it once the answer is there. BusServer keeps the HandOvers
 * alive, while the registered object and waiting calls hold it weakly, so a late answer finds
 * nothing to run once the server is gone.
 */
#include "platform/services/single_instance/bus_instance.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::services {

namespace {

// Must equal the interface name in kIntrospection: register_instance looks it up there, and
// claim_on_bus calls the running instance by it.
constexpr const char* kInterface = "org.freedesktop.Application";
// GIO answers calls that do not fit this description by itself. Open is declared although
// on_method_call refuses it, so that a well-formed call gets NotSupported and leaves a diagnostic.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='Open'><arg type='as' name='uris' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='ActivateAction'><arg type='s' name='action_name' direction='in'/>"
    "<arg type='av' name='parameter' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// The bus daemon's RequestName: the flag that refuses to queue, and its answers.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
// An answer code; that kDoNotQueue is 4 as well means nothing, since that one is a request flag.
constexpr guint32 kAlreadyOwner = 4;

Attempt attempt(Attempt::Kind kind) {
  return Attempt{kind, nullptr};
}

// Owns the GError of one call. GLib wants the pointer null on entry, so each call gets a fresh
// object, also within the loop of claim_on_bus.
struct ErrorText {
  GError* error = nullptr;
  ~ErrorText() {
    if (error)
      g_error_free(error);
  }
  std::string text() const { return error ? error->message : "unknown error"; }
};

// Blocks for at most `timeout_ms`. The call consumes a floating `args`; the caller owns the reply.
// A reply of another type than `reply_type` comes back as null with an error, so callers can
// unpack it without a check.
GVariant* call_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* reply_type,
                   int timeout_ms, ErrorText& failure) {
  return g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &failure.error);
}

// The user of a connection (a unique or well-known name) as the bus daemon got it from the
// kernel; nullopt when the name has no owner or the bus does not say.
std::optional<guint32> user_of(GDBusConnection* bus, const char* name, int timeout_ms) {
  ErrorText failure;
  GVariant* reply = call_bus(bus, "GetConnectionUnixUser", g_variant_new("(s)", name), "(u)",
                             timeout_ms, failure);
  if (!reply)
    return std::nullopt;
  guint32 uid = 0;
  g_variant_get(reply, "(u)", &uid);
  g_variant_unref(reply);
  return uid;
}

// Never below 1, because GDBus reads -1 as its default timeout: a deadline missed by 250 ms gives
// 1, not -250.
int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(left.count(), 1));
}

class BusServer final : public InstanceServer {
 public:
  BusServer(GDBusConnection* bus, guint registration, std::shared_ptr<HandOvers> hand_overs)
      : bus_(bus), registration_(registration), hand_overs_(std::move(hand_overs)) {}

  // Closing explicitly matters: an invocation still waiting in a PendingCall holds its own
  // reference to the connection, so the unref alone could leave it open and the name taken.
  ~BusServer() override {
    g_dbus_connection_unregister_object(bus_, registration_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  void on_hand_over(HandOverHandler handler) override {
    hand_overs_->set_handler(std::move(handler));
  }
  void on_diagnostic(DiagnosticHandler handler) override {
    hand_overs_->set_diagnostics(std::move(handler));
  }

 private:
  GDBusConnection* bus_;
  guint registration_;
  std::shared_ptr<HandOvers> hand_overs_;
};

// What the registered object serves.
struct Served {
  // Weak because GIO frees this object through its destroy callback, which can run after BusServer
  // is gone.
  std::weak_ptr<HandOvers> hand_overs;
  std::vector<std::string> actions;
};

// The caller of an Activate or ActivateAction, kept while the bus says whose connection it is.
struct PendingCall {
  std::weak_ptr<HandOvers> hand_overs;
  // Must be answered exactly once; the g_dbus_method_invocation_return functions take over the
  // reference.
  GDBusMethodInvocation* invocation;
  std::string action;
  std::string sender;
};

// Second half of on_method_call. It takes ownership of the PendingCall first, so every path frees
// it. A failed lookup leaves `same_user` false and is therefore refused like a foreign user.
void on_caller_user(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  guint32 uid = 0;
  bool same_user = false;
  if (reply) {
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) {
      g_variant_get(reply, "(u)", &uid);
      same_user = uid == geteuid();
    }
    g_variant_unref(reply);
  }
  auto hand_overs = pending->hand_overs.lock();
  // Without a server the caller still gets its error, but there is no one left to give a
  // diagnostic to.
  if (!same_user || !hand_overs) {
    if (hand_overs)
      hand_overs->diagnostic("refused a hand-over from " + pending->sender +
                             ": not this user's connection");
    g_dbus_method_invocation_return_dbus_error(
        pending->invocation, "org.freedesktop.DBus.Error.AccessDenied", "not this user's instance");
    return;
  }
  // Delivered before the reply, so the later start ends only once its request has been accepted
  // here. It waits no longer than its own deadline.
  hand_overs->arrived(pending->action);
  g_dbus_method_invocation_return_value(pending->invocation, nullptr);
}

// Either answers the invocation with an error at once or leaves the answer to on_caller_user.
// `action` stays empty for Activate, which is how the two requests are told apart from here on.
void on_method_call(GDBusConnection* bus, const char* sender, const char*, const char*,
                    const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                    gpointer data) {
  const Served& served = *static_cast<Served*>(data);
  const std::string caller = sender ? sender : "a peer without a name";
  // Uses up the invocation, so every caller must return right after it. `shaped` goes through it
  // as well: when it gives false, the answer has already been sent.
  const auto refuse = [&](const char* error, const std::string& text) {
    if (auto hand_overs = served.hand_overs.lock())
      hand_overs->diagnostic("refused " + std::string(method) + " from " + caller + ": " + text);
    g_dbus_method_invocation_return_dbus_error(invocation, error, text.c_str());
  };
  // GIO checks the arguments against the interface before calling here; the types are checked
  // again, so that nothing below reads what it does not expect.
  const auto shaped = [&](const char* type) {
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE(type)))
      return true;
    refuse(kInvalidArgs, std::string("arguments of type ") + g_variant_get_type_string(parameters) +
                             ", not " + type);
    return false;
  };
  std::string action;
  if (g_strcmp0(method, "Activate") == 0) {
    if (!shaped("(a{sv})"))
      return;
  } else if (g_strcmp0(method, "ActivateAction") == 0) {
    if (!shaped("(sava{sv})"))
      return;
    const char* name = nullptr;
    GVariant* parameter = nullptr;
    // "&s" borrows the text from `parameters`, "@av" yields a reference that has to be released,
    // and the null skips the dictionary.
    g_variant_get(parameters, "(&s@av@a{sv})", &name, &parameter, nullptr);
    const gsize given = g_variant_n_children(parameter);
    g_variant_unref(parameter);
    action = name;
    // Exact comparison with the offered names. It also keeps an empty name, unless offered, from
    // passing as an Activate.
    if (std::find(served.actions.begin(), served.actions.end(), action) == served.actions.end())
      return refuse(kInvalidArgs, "no action \"" + action + "\"");
    if (given != 0)
      return refuse(kInvalidArgs, "the action \"" + action + "\" takes no parameter");
  } else if (g_strcmp0(method, "Open") == 0) {
    if (!shaped("(asa{sv})"))
      return;
    return refuse("org.freedesktop.DBus.Error.NotSupported", "this application opens no files");
  } else {
    return refuse("org.freedesktop.DBus.Error.UnknownMethod", "no such method");
  }
  if (!sender)
    return refuse("org.freedesktop.DBus.Error.AccessDenied", "no sender to ask the bus about");
  // Whatever the message says, the bus knows who sent it.
  auto* pending = new PendingCall{served.hand_overs, invocation, std::move(action), caller};
  // Asynchronous, so that the main loop keeps running while the bus looks up the user. GIO calls
  // on_caller_user once, on failure too, and that frees `pending`.
  g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetConnectionUnixUser",
                         g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_caller_user, pending);
}

// No property getter or setter, as the interface declares no properties.
const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

// Registered before the name is asked for, so that no later start finds the name without it.
std::optional<guint> register_instance(GDBusConnection* bus, const std::string& path,
                                       const std::shared_ptr<HandOvers>& hand_overs,
                                       const std::vector<std::string>& actions) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  if (!node)
    return std::nullopt;
  // The registration keeps its own reference to the interface description, so the node can be
  // released right after. An id of 0 means failure.
  guint id = g_dbus_connection_register_object(
      bus, path.c_str(), g_dbus_node_info_lookup_interface(node, kInterface), &kVTable,
      new Served{hand_overs, actions}, [](gpointer data) { delete static_cast<Served*>(data); },
      nullptr);
  g_dbus_node_info_unref(node);
  if (id == 0)
    return std::nullopt;
  return id;
}

// Errors after which claim_on_bus asks for the name again. Others are final: a refused action
// (InvalidArgs) or a call that ran out of time would not get better by repeating.
bool is_gone_error(const GError* error) {
  // The owner left between the name's lookup and the call.
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

}  // namespace

// Gives `unavailable` as long as the bus cannot be used at all; once the name is being asked for,
// failures become errors. Returns other than `first` destroy `server` and with it the connection.
Result<Attempt> claim_on_bus(const InstanceNames& names, const std::string& address,
                             Clock::time_point deadline, const Requests& requests) {
  if (address.empty() || !g_dbus_is_name(names.bus_name.c_str()) ||
      !g_variant_is_object_path(names.object_path.c_str()))
    return attempt(Attempt::Kind::unavailable);
  // A connection of our own rather than the process's shared one, which GIO would start a bus
  // for when there is none.
  ErrorText failure;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &failure.error);
  if (!bus)
    return attempt(Attempt::Kind::unavailable);
  auto hand_overs = std::make_shared<HandOvers>();
  auto registration = register_instance(bus, names.object_path, hand_overs, requests.offered);
  if (!registration) {
    // No BusServer owns the connection yet, so it is released by hand.
    g_object_unref(bus);
    return attempt(Attempt::Kind::unavailable);
  }
  // Ends with the connection: the bus then drops whatever name it holds.
  auto server = std::make_unique<BusServer>(bus, *registration, hand_overs);

  // Each round asks for the name afresh, so an owner that leaves in between is succeeded:
  // RequestName finds the name taken, user_of finds no owner, and after 10 ms the next RequestName
  // answers 1 and this process is first.
  for (;;) {
    ErrorText request_failure;
    GVariant* reply =
        call_bus(bus, "RequestName", g_variant_new("(su)", names.bus_name.c_str(), kDoNotQueue),
                 "(u)", milliseconds_until(deadline), request_failure);
    if (!reply)
      return make_error("cannot ask the session bus for " + names.bus_name + ": " +
                        request_failure.text());
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer == kPrimaryOwner || answer == kAlreadyOwner)
      return Attempt{Attempt::Kind::first, std::move(server)};

    // Taken. Only this user's instance gets the hand-over.
    std::optional<guint32> owner =
        user_of(bus, names.bus_name.c_str(), milliseconds_until(deadline));
    // An unknown owner is not foreign: it has probably just left, so that case falls through to
    // the next round.
    if (owner && *owner != geteuid())
      return attempt(Attempt::Kind::foreign);
    if (owner) {
      ErrorText call_failure;
      const bool asks_action = !requests.action.empty();
      // Waits for all the time left, since the owner may still be starting and answers only from
      // its main loop. NO_AUTO_START keeps the bus from launching a program for a name whose owner
      // has just left. The empty arrays need explicit types because they have no element to take
      // one from.
      GVariant* done = g_dbus_connection_call_sync(
          bus, names.bus_name.c_str(), names.object_path.c_str(), kInterface,
          asks_action ? "ActivateAction" : "Activate",
          asks_action ? g_variant_new("(s@av@a{sv})", requests.action.c_str(),
                                      g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0))
                      : g_variant_new_parsed("(@a{sv} {},)"),
          nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, milliseconds_until(deadline), nullptr,
          &call_failure.error);
      if (done) {
        g_variant_unref(done);
        return attempt(Attempt::Kind::handed_over);
      }
      if (!is_gone_error(call_failure.error) || Clock::now() >= deadline)
        return make_error("the instance on " + names.bus_name +
                          " did not take the hand-over: " + call_failure.text());
    }
    // Reached when the owner was unknown or left during the call; without this check a name that
    // keeps changing hands would hold the start up forever.
    if (Clock::now() >= deadline)
      return make_error("the session bus name " + names.bus_name + " stays taken");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace platform::services
