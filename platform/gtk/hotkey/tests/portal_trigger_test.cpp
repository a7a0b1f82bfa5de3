/*
 * Checks both conversions of a shortcut, to trigger text and to key number, against tables of
 * expected values. Each row is parsed from text first, so a failure can also come from
 * Shortcut::parse; the streamed shortcut text names the row.
 */
#include "platform/gtk/hotkey/portal_trigger.h"
#include "platform/gtk/hotkey/qt_key.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::hotkey {
namespace {

TEST(PortalTrigger, ModifiersInTheirOrderThenTheKeysymName) {
  struct Case {
    const char* shortcut;
    const char* trigger;
  };
  // The rows cover a modifier list given out of order, a key with no modifiers, and keys whose
  // keysym name differs from their code name.
  for (const Case& c :
       {Case{"Control+Shift+Space", "CTRL+SHIFT+space"},
        Case{"Super+Alt+Shift+Control+KeyQ", "CTRL+ALT+SHIFT+LOGO+q"}, Case{"Alt+Digit7", "ALT+7"},
        Case{"F11", "F11"}, Case{"Control+PageDown", "CTRL+Page_Down"},
        Case{"Shift+Quote", "SHIFT+apostrophe"}, Case{"Control+Enter", "CTRL+Return"}}) {
    auto shortcut = Shortcut::parse(c.shortcut);
    // An assertion, because the next line dereferences the result.
    ASSERT_TRUE(shortcut.ok()) << c.shortcut;
    EXPECT_EQ(portal_trigger(*shortcut), c.trigger) << c.shortcut;
  }
}

// The numbers KDE's global shortcut service takes: Qt's key code with its modifier bits.
TEST(QtKey, KeyCodeWithTheModifierBitsAboveIt) {
  struct Case {
    const char* shortcut;
    int32_t key;
  };
  // Rows with kSpecial keys show that bit staying apart from the modifiers: Control+Enter is
  // 0x01000004 | 0x04000000 = 0x05000004.
  for (const Case& c : {Case{"Control+Shift+Space", 0x06000020}, Case{"Alt+KeyQ", 0x08000051},
                        Case{"Super+Digit0", 0x10000030}, Case{"F12", 0x0100003b},
                        Case{"Control+Enter", 0x05000004}, Case{"Shift+ArrowDown", 0x03000015},
                        Case{"Control+Backquote", 0x04000060}, Case{"Control+Quote", 0x04000027}}) {
    auto shortcut = Shortcut::parse(c.shortcut);
    ASSERT_TRUE(shortcut.ok()) << c.shortcut;
    ASSERT_TRUE(qt_key(*shortcut).has_value()) << c.shortcut;
    EXPECT_EQ(*qt_key(*shortcut), c.key) << c.shortcut;
  }
}

}  // namespace
}  // namespace platform::hotkey
