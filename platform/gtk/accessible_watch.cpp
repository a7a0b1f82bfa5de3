#include "platform/gtk/accessible_watch.h"

namespace platform::gtk {

namespace {

void on_hidden(GtkWidget* window, gpointer) {
  // Made on first use; the web view's accessible has used it long before a window is hidden.
  AtkObject* root = atk_get_root();
  if (!root)
    return;
  g_signal_handlers_disconnect_matched(
      window, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
      g_signal_lookup("destroy", GTK_TYPE_WIDGET), 0, nullptr, nullptr, root);
}

}  // namespace

void drop_accessible_watch_on_hide(GtkWindow* window) {
  // After the root's own watch of "hide", which runs as the signal is emitted.
  g_signal_connect_after(window, "hide", G_CALLBACK(on_hidden), nullptr);
}

}  // namespace platform::gtk
