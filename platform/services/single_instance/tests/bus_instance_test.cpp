// The name on a session bus: a dbus-daemon of the test's own.
#include <gio/gio.h>

#include "platform/services/single_instance/instance_names.h"
#include "platform/services/single_instance/tests/support.h"

namespace platform::services::testing {
namespace {

class BusInstance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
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
    while (read(out, &c, 1) == 1 && c != '\n')
      line += c;
    close(out);
    address_ = new std::string(line);
    ASSERT_FALSE(address_->empty()) << "dbus-daemon gave no address";
  }
  static void TearDownTestSuite() {
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
    delete address_;
  }

  InstancePlace place(const char* display = ":7") const {
    return {kIdentifier, display, *address_, runtime_.path(), std::chrono::seconds(20)};
  }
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
      auto later = claim_while_serving(p);
      ASSERT_TRUE(later) << later.error().message;
      EXPECT_TRUE(later->handed_over());
    }
    EXPECT_EQ(hand_overs, 2);
  }
  // Gone with its owner.
  EXPECT_FALSE(has_owner(":7"));
  auto next = claim_single_instance(place());
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_FALSE(next->handed_over());
}

TEST_F(BusInstance, EachDisplayHasItsOwnInstance) {
  auto zero = claim_single_instance(place(":7"));
  auto one = claim_single_instance(place(":8"));
  ASSERT_TRUE(zero && one);
  EXPECT_TRUE(zero->serves_later_starts());
  EXPECT_TRUE(one->serves_later_starts());
}

TEST_F(BusInstance, AKilledInstanceLeavesNothingThatBlocks) {
  Holder holder(place(), /*serve=*/true);
  ASSERT_EQ(holder.line(), "first");
  holder.kill();
  auto next = claim_single_instance(place());
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_FALSE(next->handed_over());
  EXPECT_TRUE(next->serves_later_starts());
}

TEST_F(BusInstance, AnUnusableBusFallsBackToTheSocket) {
  for (const char* address : {"disabled:", "unix:path=/nonexistent/bus"}) {
    SCOPED_TRACE(address);
    InstancePlace p = place();
    p.bus_address = address;
    Holder holder(p, /*serve=*/true);
    ASSERT_EQ(holder.line(), "first");
    auto later = claim_single_instance(p);
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_TRUE(later->handed_over());
    EXPECT_EQ(holder.line(), "hand-over");
  }
}

}  // namespace
}  // namespace platform::services::testing
