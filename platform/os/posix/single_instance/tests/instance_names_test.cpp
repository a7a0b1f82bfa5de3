/*
 * Pins down how an identifier, a display and a user turn into names, without opening a bus
 * connection or a socket. Displays are compared through their keys, and GLib's own validators
 * judge the bus names and object paths. A few results are spelled out in full, so a change of the
 * escaping shows up here even when the new names would still be valid.
 */
#include "platform/os/posix/single_instance/instance_names.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace platform::os {
namespace {

TEST(InstanceNames, OneDisplayOneName) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {":0", ":0.0", true},          // the screen is not another display
      {":0", "unix:0", true},        // the local socket under its other name
      {":12", ":12.1", true},        //
      {":0", ":1", false},           //
      {":1", ":10", false},          //
      {":0", "localhost:0", false},  // over TCP: another server may answer there
      {"", ":0", false},             // no display at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    // Checked both ways: a key that splits one display fails as surely as one that merges two.
    EXPECT_EQ(display_key(c.a) == display_key(c.b), c.same);
  }
}

TEST(InstanceNames, NamesAreValidForTheBusAndTheFileSystem) {
  // The 300 colons would escape to 900 characters, so they take the hashed form; in
  // "host.example:3.0" only the dot after the last colon starts a screen number.
  const std::string displays[] = {":0",      "",          "host.example:3.0",
                                  "[::1]:7", ":0_x/../y", std::string(300, ':')};
  for (const std::string& display : displays) {
    SCOPED_TRACE(display);
    InstanceNames names = instance_names("health.larkspindale.tessamo", display);
    EXPECT_TRUE(g_dbus_is_name(names.bus_name.c_str())) << names.bus_name;
    EXPECT_FALSE(g_dbus_is_unique_name(names.bus_name.c_str()));
    EXPECT_LE(names.bus_name.size(), 255u);
    // A result of 0 means the name starts with this text.
    EXPECT_EQ(names.bus_name.rfind("health.larkspindale.tessamo.Instance.display", 0), 0u);
    EXPECT_TRUE(g_variant_is_object_path(names.object_path.c_str())) << names.object_path;
    EXPECT_EQ(names.stem.find('/'), std::string::npos);
    EXPECT_NE(names.stem[0], '.');
  }
  // ':' is byte 0x3a, so ":0" becomes "_3a0".
  EXPECT_EQ(instance_names("health.larkspindale.tessamo", ":0").bus_name,
            "health.larkspindale.tessamo.Instance.display_3a0");
  EXPECT_EQ(instance_names("health.larkspindale.tessamo", ":0").object_path,
            "/health/larkspindale/tessamo");
  EXPECT_EQ(instance_names("health.larkspindale.tessamo", ":0").folder,
            "health.larkspindale.tessamo.instance");
  // Long display names are hashed, and different ones stay apart.
  EXPECT_NE(display_key(std::string(300, 'a') + ":0"), display_key(std::string(300, 'a') + ":1"));
}

TEST(InstanceNames, IdentifiersCannotLeaveTheirFolder) {
  // A slash becomes "_2f", and a leading dot gets '_' put before it: ".." gives "_...instance".
  for (const char* identifier : {"..", "../x", "a/b", ".hidden"}) {
    SCOPED_TRACE(identifier);
    std::string folder = instance_names(identifier, ":0").folder;
    EXPECT_EQ(folder.find('/'), std::string::npos);
    EXPECT_NE(folder[0], '.');
  }
}

TEST(InstanceNames, AbstractNamesFitAndKeepUsersAndPlacesApart) {
  // The 200-letter identifier alone exceeds the 107-byte limit, which forces the hashed form.
  const std::string identifiers[] = {"health.larkspindale.tessamo", std::string(200, 'i')};
  const std::string displays[] = {":0", ":1", std::string(300, ':')};
  // Shared by all the loops, so each name is compared with those of every earlier combination.
  std::set<std::string> seen;
  for (const std::string& identifier : identifiers) {
    for (const std::string& display : displays) {
      for (unsigned user : {0u, 1000u, 4294967295u}) {
        std::string name = abstract_socket_name(instance_names(identifier, display), user);
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), kLongestAbstractName);
        // The user number stays readable in the hashed form too.
        EXPECT_NE(name.find("/" + std::to_string(user)), std::string::npos);
        EXPECT_TRUE(seen.insert(name).second) << "two places share a name";
      }
    }
  }
  EXPECT_EQ(abstract_socket_name(instance_names("health.larkspindale.tessamo", ":0"), 1000),
            "health.larkspindale.tessamo.instance/1000/display_3a0");
}

}  // namespace
}  // namespace platform::os
