// The name on a session bus: a dbus-daemon of the test's own.
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "platform/services/single_instance/instance_names.h"
#include "platform/services/single_instance/tests/support.h"

namespace platform::services::testing {
namespace {

// One dbus-daemon serves the whole suite, while each test has its own runtime folder. Bus names
// are therefore shared between tests: those that reuse a display count on the earlier claim having
// been dropped with its test.
class BusInstance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // --nofork keeps the spawned pid that of the daemon, which TearDownTestSuite signals;
    // --print-address sends the address to the pipe read below.
    const char* argv[] = {"dbus-daemon", "--session",       "--nofork",
                          "--nopidfile", "--print-address", nullptr};
    int out = -1;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                         G_SPAWN_SEARCH_PATH, nullptr, nullptr, &daemon_, nullptr,
                                         &out, nullptr, &error))
        << (error ? error->message : "");
    std::string line;
    char c;
    // Stops at the newline because the daemon keeps running and the pipe would not end. If it
    // exits early, read gives 0 and the empty address fails the assertion.
    while (read(out, &c, 1) == 1 && c != '\n')
      line += c;
    close(out);
    address_ = new std::string(line);
    ASSERT_FALSE(address_->empty()) << "dbus-daemon gave no address";
  }
  static void TearDownTestSuite() {
    // Still 0 when the spawn failed, and kill with pid 0 would signal the test's own process
    // group.
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
    delete address_;
  }

  // Offers both the bus and the socket; tests clear one of them to force the other way. `action`
  // and `actions` stay empty.
  InstancePlace place(const char* display = ":7") const {
    return {kIdentifier, display, *address_, runtime_.path(), std::chrono::seconds(20)};
  }
  // Asks the daemon over a separate connection, so the answer does not depend on the code under
  // test.
  bool has_owner(const char* display) const {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", instance_names(kIdentifier, display).bus_name.c_str()),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // g_variant_get writes a gboolean for "b", which is the size of an int; a bool would be too
    // small.
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    g_object_unref(bus);
    return owned;
  }

  static inline GPid daemon_ = 0;
  static inline std::string* address_ = nullptr;
  TempFolder runtime_;
};

TEST_F(BusInstance, LaterStartsHandOverThroughTheBus) {
  int hand_overs = 0;
  {
    // Lives only in this block: its end destroys the claim and closes the connection, which the
    // checks after the block rely on.
    auto first = claim_single_instance(place());
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(first->serves_later_starts());
    EXPECT_TRUE(has_owner(":7"));
    first->on_hand_over([&] { ++hand_overs; });
    // Through the bus alone, and without it through the socket that the first holds too.
    InstancePlace bus_only = place();
    bus_only.socket_base.clear();
    InstancePlace socket_only = place();
    socket_only.bus_address.clear();
    for (const InstancePlace& p : {bus_only, socket_only}) {
      // The first instance answers from this thread's main loop, so a plain claim_single_instance
      // would block the very thread it waits for.
      auto later = claim_while_serving(p);
      ASSERT_TRUE(later) << later.error().message;
      EXPECT_TRUE(later->handed_over());
    }
    // One for each way; more would mean that a single start was delivered twice.
    EXPECT_EQ(hand_overs, 2);
  }
  // Gone with its owner.
  EXPECT_FALSE(has_owner(":7"));
  auto next = claim_single_instance(place());
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_FALSE(next->handed_over());
}

// A later start that asks for an action, through the bus and through the socket alike.
TEST_F(BusInstance, ALaterStartHandsItsActionOver) {
  InstancePlace offering = place(":9");
  // Only the first instance lists its actions; the later starts below leave the list empty and
  // just name the one they want.
  offering.actions = {"quick"};
  auto first = claim_single_instance(offering);
  ASSERT_TRUE(first) << first.error().message;
  std::vector<std::string> seen;
  first->on_hand_over([&](const std::string& action) { seen.push_back(action); });
  InstancePlace bus_only = place(":9");
  bus_only.socket_base.clear();
  InstancePlace socket_only = place(":9");
  socket_only.bus_address.clear();
  // A copy, because `action` is changed twice for each way.
  for (InstancePlace p : {bus_only, socket_only}) {
    p.action = "quick";
    auto later = claim_while_serving(p);
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_TRUE(later->handed_over());
    // An action the instance does not offer is refused, and the start says so.
    p.action = "print";
    // On the bus the refusal is an InvalidArgs error, which claim_on_bus does not retry, so this
    // returns at once instead of using up the 20 seconds.
    auto refused = claim_while_serving(p);
    EXPECT_FALSE(refused) << "an action that is not offered was taken";
  }
  // One "quick" for each way, and no trace of "print".
  EXPECT_EQ(seen, (std::vector<std::string>{"quick", "quick"}));
}

// Calls as any client on the bus may make them, of every shape: only the well-formed ones for
// what the instance offers act; the others get an error and change nothing.
struct RawCall {
  const char* method;
  const char* arguments;  // GVariant text
  const char* error;      // the D-Bus error name, or nullptr for success
  // Empty for Activate, and null wherever `error` is set, since it is read only after a success.
  const char* action;     // what the instance was asked for on success
};

// Sends each call straight over the bus and compares the error name and the actions seen so far.
// Some calls are turned away by GIO's check against the interface, others only by on_method_call.
TEST_F(BusInstance, CallsOfTheWrongShapeAreRefusedAndTheInstanceServesOn) {
  InstancePlace offering = place(":10");
  offering.actions = {"quick"};
  auto first = claim_single_instance(offering);
  ASSERT_TRUE(first) << first.error().message;
  std::vector<std::string> seen;
  std::vector<std::string> diagnostics;
  first->on_hand_over([&](const std::string& action) { seen.push_back(action); });
  first->on_diagnostic([&](const std::string& text) { diagnostics.push_back(text); });
  const InstanceNames names = instance_names(kIdentifier, ":10");
  // A bare client, because claim_on_bus can only send well-formed requests.
  GDBusConnection* client = g_dbus_connection_new_for_address_sync(
      address_->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(client, nullptr);
  const std::string invalid = "org.freedesktop.DBus.Error.InvalidArgs";
  // Close neighbours differ in one respect: `@as []` has the wrong type, while `[<1>]` has the
  // right type but one element, where the action takes none.
  const RawCall calls[] = {
      {"Activate", "(@a{sv} {},)", nullptr, ""},
      {"ActivateAction", "('quick', @av [], @a{sv} {})", nullptr, "quick"},
      {"Activate", "('quick',)", invalid.c_str(), nullptr},
      {"Activate", "()", invalid.c_str(), nullptr},
      {"ActivateAction", "('quick',)", invalid.c_str(), nullptr},
      {"ActivateAction", "(7, @av [], @a{sv} {})", invalid.c_str(), nullptr},
      {"ActivateAction", "('quick', @as [], @a{sv} {})", invalid.c_str(), nullptr},
      {"ActivateAction", "('quick', [<1>], @a{sv} {})", invalid.c_str(), nullptr},
      {"ActivateAction", "('print', @av [], @a{sv} {})", invalid.c_str(), nullptr},
      {"ActivateAction", "('', @av [], @a{sv} {})", invalid.c_str(), nullptr},
      {"Open", "(['file:///etc/passwd'], @a{sv} {})", "org.freedesktop.DBus.Error.NotSupported",
       nullptr},
      {"Open", "('file:///etc/passwd',)", invalid.c_str(), nullptr},
      {"Quit", "()", "org.freedesktop.DBus.Error.UnknownMethod", nullptr},
  };
  std::vector<std::string> expected;
  for (const RawCall& call : calls) {
    SCOPED_TRACE(std::string(call.method) + call.arguments);
    GVariant* arguments = g_variant_parse(nullptr, call.arguments, nullptr, nullptr, nullptr);
    ASSERT_NE(arguments, nullptr);
    std::atomic<bool> done = false;
    // The call blocks, and the instance answers from the main loop of the test's thread, so it has
    // to wait on another thread; on the same one it would run into its 20000 ms timeout.
    auto answer = std::async(std::launch::async, [&] {
      GError* error = nullptr;
      GVariant* reply = g_dbus_connection_call_sync(
          client, names.bus_name.c_str(), names.object_path.c_str(), "org.freedesktop.Application",
          call.method, arguments, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 20000, nullptr, &error);
      std::string name;
      if (reply)
        g_variant_unref(reply);
      if (error) {
        char* remote = g_dbus_error_get_remote_error(error);
        // An error raised locally, such as a timeout, has no D-Bus name; its message then shows up
        // in the failed comparison.
        name = remote ? remote : error->message;
        g_free(remote);
        g_error_free(error);
      }
      // Set before the wakeup. The other way round, the loop below could wake, still see false and
      // block again with nothing left to wake it.
      done = true;
      g_main_context_wakeup(nullptr);
      return name;
    });
    while (!done)
      g_main_context_iteration(nullptr, TRUE);
    // An empty name stands for success.
    EXPECT_EQ(answer.get(), call.error ? call.error : "");
    if (!call.error)
      expected.push_back(call.action);
    // Checked after every call, so a refused one that acted anyway is caught at its own row: after
    // the first two calls the list is "", "quick" and must stay so for the other eleven.
    EXPECT_EQ(seen, expected);
  }
  g_object_unref(client);
  // Each refusal that reached the instance left a diagnostic naming the call.
  const auto mentions = [&](const std::string& text) {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [&](const std::string& d) { return d.find(text) != std::string::npos; });
  };
  // These three refusals come from on_method_call. Calls that GIO rejects by itself never reach it
  // and leave no diagnostic to look for.
  EXPECT_TRUE(mentions("no action \"print\"")) << diagnostics.size();
  EXPECT_TRUE(mentions("takes no parameter"));
  EXPECT_TRUE(mentions("opens no files"));
  // The instance still hands over.
  InstancePlace again = place(":10");
  again.action = "quick";
  auto later = claim_while_serving(again);
  ASSERT_TRUE(later) << later.error().message;
  EXPECT_TRUE(later->handed_over());
  EXPECT_EQ(seen.back(), "quick");
}

// Both claims are held at the same time in one process, each with its own connection. If the name
// ignored the display, the second would find it taken and wait on an instance that cannot answer
// while this thread is blocked.
TEST_F(BusInstance, EachDisplayHasItsOwnInstance) {
  auto zero = claim_single_instance(place(":7"));
  auto one = claim_single_instance(place(":8"));
  ASSERT_TRUE(zero && one);
  EXPECT_TRUE(zero->serves_later_starts());
  EXPECT_TRUE(one->serves_later_starts());
}

TEST_F(BusInstance, AKilledInstanceLeavesNothingThatBlocks) {
  Holder holder(place(), /*serve=*/true);
  // Waits for the claim to be reported, so that the kill hits an instance that really holds the
  // place.
  ASSERT_EQ(holder.line(), "first");
  holder.kill();
  auto next = claim_single_instance(place());
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_FALSE(next->handed_over());
  EXPECT_TRUE(next->serves_later_starts());
}

TEST_F(BusInstance, AnUnusableBusFallsBackToTheSocket) {
  // Neither address is empty, so claim_on_bus gets as far as connecting: the first names no usable
  // transport, the second a socket path that does not exist. Both end as `unavailable`.
  for (const char* address : {"disabled:", "unix:path=/nonexistent/bus"}) {
    SCOPED_TRACE(address);
    InstancePlace p = place();
    p.bus_address = address;
    Holder holder(p, /*serve=*/true);
    ASSERT_EQ(holder.line(), "first");
    auto later = claim_single_instance(p);
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_TRUE(later->handed_over());
    // Confirms the hand-over from the holder's side too, not just by what the later start was
    // told.
    EXPECT_EQ(holder.line(), "hand-over");
  }
}

}  // namespace
}  // namespace platform::services::testing
