#include "platform/gtk/hotkey/portal_trigger.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::hotkey {
namespace {

TEST(PortalTrigger, ModifiersInTheirOrderThenTheKeysymName) {
  struct Case {
    const char* shortcut;
    const char* trigger;
  };
  for (const Case& c :
       {Case{"Control+Shift+Space", "CTRL+SHIFT+space"},
        Case{"Super+Alt+Shift+Control+KeyQ", "CTRL+ALT+SHIFT+LOGO+q"}, Case{"Alt+Digit7", "ALT+7"},
        Case{"F11", "F11"}, Case{"Control+PageDown", "CTRL+Page_Down"},
        Case{"Shift+Quote", "SHIFT+apostrophe"}, Case{"Control+Enter", "CTRL+Return"}}) {
    auto shortcut = Shortcut::parse(c.shortcut);
    ASSERT_TRUE(shortcut.ok()) << c.shortcut;
    EXPECT_EQ(portal_trigger(*shortcut), c.trigger) << c.shortcut;
  }
}

}  // namespace
}  // namespace platform::hotkey
