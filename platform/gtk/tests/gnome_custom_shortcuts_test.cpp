// GNOME's custom shortcuts through its own schemas, written to a key file of the test's own
// (GSETTINGS_BACKEND=keyfile) instead of the user's dconf database.
#include "platform/gtk/gnome_custom_shortcuts.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform::gtk {
namespace {

constexpr const char* kList = "org.gnome.settings-daemon.plugins.media-keys";
// One schema serves the custom shortcuts and has no path of its own, so g_settings_new_with_path
// says which entry is meant. GSettings takes only paths that begin and end with a slash, which is
// why kPrefix ends in one.
constexpr const char* kEntry = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kPrefix = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// The tests share one key file. SetUp empties only the list, so values written under an entry's
// path stay there for later tests.
class GnomeShortcuts : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/gnome-shortcuts-XXXXXX";
    // mkdtemp fills in the X's in place, hence an array and not a pointer to a literal.
    folder_ = new std::string(mkdtemp(pattern));
    // Before GSettings is first used: it picks its back-end once.
    g_setenv("GSETTINGS_BACKEND", "keyfile", TRUE);
    // The key file lies below this folder, and GLib too looks it up once and keeps it.
    g_setenv("XDG_CONFIG_HOME", folder_->c_str(), TRUE);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }
  // open() comes before set_list because g_settings_new ends the process when a schema is missing.
  // A failed assertion here keeps the test body from running, so the bodies use shortcuts_
  // unchecked.
  void SetUp() override {
    shortcuts_ = GnomeCustomShortcuts::open();
    ASSERT_NE(shortcuts_, nullptr) << "GNOME's schemas are not installed "
                                      "(make deps installs gnome-settings-daemon-common)";
    set_list({});
  }
  static void set_list(const std::vector<std::string>& paths) {
    std::vector<const char*> list;
    for (const auto& p : paths)
      list.push_back(p.c_str());
    // g_settings_set_strv reads up to a null pointer, so an empty list is passed as {nullptr}. The
    // other pointers borrow from paths.
    list.push_back(nullptr);
    GSettings* settings = g_settings_new(kList);
    g_settings_set_strv(settings, "custom-keybindings", list.data());
    g_object_unref(settings);
  }
  static std::vector<std::string> list() {
    GSettings* settings = g_settings_new(kList);
    gchar** paths = g_settings_get_strv(settings, "custom-keybindings");
    std::vector<std::string> out;
    for (gchar** p = paths; *p; ++p)
      out.emplace_back(*p);
    g_strfreev(paths);
    g_object_unref(settings);
    return out;
  }
  // A key that was not written gives the schema's default, not null.
  static std::string value(const std::string& path, const char* key) {
    GSettings* entry = g_settings_new_with_path(kEntry, path.c_str());
    gchar* text = g_settings_get_string(entry, key);
    std::string out = text;
    g_free(text);
    g_object_unref(entry);
    return out;
  }

  static inline std::string* folder_ = nullptr;
  std::unique_ptr<GnomeCustomShortcuts> shortcuts_;
};

const hotkey::Shortcut kQuick{hotkey::Modifiers::control() | hotkey::Modifiers::shift(),
                              hotkey::Code::kSpace};

// Modifiers need not come out in the order typed: Super+Alt gives <Alt><Super>. KeyQ becomes a
// lower-case q, and F9 alone has no brackets.
TEST_F(GnomeShortcuts, BindingsAreSpelledAsTheSchemaReadsThem) {
  struct Case {
    const char* shortcut;
    const char* binding;
  };
  for (const Case& c : {Case{"Control+Shift+Space", "<Control><Shift>space"},
                        Case{"Super+Alt+KeyQ", "<Alt><Super>q"}, Case{"F9", "F9"},
                        Case{"Control+Enter", "<Control>Return"}}) {
    auto shortcut = hotkey::Shortcut::parse(c.shortcut);
    ASSERT_TRUE(shortcut.ok()) << c.shortcut;
    EXPECT_EQ(GnomeCustomShortcuts::binding(*shortcut), c.binding) << c.shortcut;
  }
}

// custom0 is taken, so the new entry gets custom1. It goes to the end of the list, and the invalid
// entry must neither stop the search nor be lost.
TEST_F(GnomeShortcuts, AddsOneBesideTheUsersOwnUnderTheFirstFreePath) {
  // The user's own shortcut, and an entry of the list that is no valid path at all.
  const std::string own = std::string(kPrefix) + "custom0/";
  GSettings* entry = g_settings_new_with_path(kEntry, own.c_str());
  g_settings_set_string(entry, "command", "gnome-terminal");
  g_object_unref(entry);
  set_list({own, "not a path"});
  EXPECT_FALSE(shortcuts_->runs("/usr/bin/tessamo --quick"));

  ASSERT_TRUE(shortcuts_->add("Tessamo quick dictation", "/usr/bin/tessamo --quick", kQuick).ok());
  const std::string added = std::string(kPrefix) + "custom1/";
  EXPECT_EQ(list(), (std::vector<std::string>{own, "not a path", added}));
  EXPECT_EQ(value(added, "name"), "Tessamo quick dictation");
  EXPECT_EQ(value(added, "command"), "/usr/bin/tessamo --quick");
  EXPECT_EQ(value(added, "binding"), "<Control><Shift>space");
  EXPECT_EQ(value(own, "command"), "gnome-terminal");
  EXPECT_TRUE(shortcuts_->runs("/usr/bin/tessamo --quick"));
  // The whole command has to match; the same program without its argument is another command.
  EXPECT_FALSE(shortcuts_->runs("/usr/bin/tessamo"));
}

// The variable is a list separated by colons, and one element must be GNOME exactly:
// "ubuntu:GNOME" counts, "GNOME-Flashback-not" does not.
TEST(GnomeShortcutsFind, OnlyOnGnome) {
  for (const char* desktop : {"KDE", "sway", "XFCE", "GNOME-Flashback-not"}) {
    g_setenv("XDG_CURRENT_DESKTOP", desktop, TRUE);
    EXPECT_EQ(GnomeCustomShortcuts::find(), nullptr) << desktop;
  }
  g_setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", TRUE);
  EXPECT_NE(GnomeCustomShortcuts::find(), nullptr);
  g_unsetenv("XDG_CURRENT_DESKTOP");
  EXPECT_EQ(GnomeCustomShortcuts::find(), nullptr);
}

}  // namespace
}  // namespace platform::gtk
