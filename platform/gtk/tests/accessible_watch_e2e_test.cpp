// GTK's accessibility root and a window shown and hidden over and over, on a real X server.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "platform/gtk/accessible_watch.h"
#include "platform/gtk/hotkey/tests/x_session.h"

namespace platform::gtk {
namespace {

// What the accessibility root has connected to the window's "destroy"; counted by taking it away.
guint root_destroy_handlers(GtkWidget* window) {
  return g_signal_handlers_disconnect_matched(
      window, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
      g_signal_lookup("destroy", GTK_TYPE_WIDGET), 0, nullptr, nullptr, atk_get_root());
}

void show_and_hide(GtkWidget* window, int times) {
  for (int i = 0; i < times; ++i) {
    gtk_widget_show(window);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gtk_widget_hide(window);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
}

TEST(AccessibleWatch, AWindowShownOverAndOverKeepsNoHandlerOfTheRootOnceHidden) {
  auto session = hotkey_test::XSession::start();
  ASSERT_TRUE(session.ok()) << session.error().message;
  setenv("DISPLAY", (*session)->display_name().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus of the machine's
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ASSERT_NE(atk_get_root(), nullptr);  // what a web view's accessible brings about

  constexpr int kShows = 40;
  struct Case {
    const char* name;
    bool dropped;
    guint at_most;  // handlers of the root left on the hidden window
  };
  // Without the drop, the window carries one per show: what GTK does, and what is mended.
  for (const Case& c : {Case{"as GTK leaves it", false, kShows}, Case{"dropped", true, 0}}) {
    SCOPED_TRACE(c.name);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 100, 40);
    if (c.dropped)
      drop_accessible_watch_on_hide(GTK_WINDOW(window));
    show_and_hide(window, kShows);
    guint left = root_destroy_handlers(window);
    if (c.dropped)
      EXPECT_EQ(left, c.at_most);
    else
      EXPECT_GE(left, c.at_most);
    // Destroyed while shown, the window still leaves the root's list through its one handler.
    if (c.dropped) {
      gtk_widget_show(window);
      EXPECT_EQ(root_destroy_handlers(window), 1u);
    }
    gtk_widget_destroy(window);
  }
}

}  // namespace
}  // namespace platform::gtk
