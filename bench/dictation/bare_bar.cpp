// The baseline of the dictation benchmark: the least a GTK 3 + WebKitGTK program does to show a
// hidden bar that cannot take the focus and let its page capture the microphone. The bar is
// built like the shell's quick window; SIGUSR1 shows it, SIGUSR2 hides it, and every permission
// request is allowed.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>

namespace {

gboolean allow(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_allow(request);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }

  GtkWindow* bar = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(bar, 420, 76);
  gtk_window_set_resizable(bar, FALSE);
  gtk_window_set_decorated(bar, FALSE);
  gtk_window_set_keep_above(bar, TRUE);
  gtk_window_set_skip_taskbar_hint(bar, TRUE);
  gtk_window_set_skip_pager_hint(bar, TRUE);
  gtk_window_set_accept_focus(bar, FALSE);
  gtk_window_set_focus_on_map(bar, FALSE);
  gtk_window_set_type_hint(bar, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_stick(bar);
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                          TRUE);
  g_signal_connect(view, "permission-request", G_CALLBACK(allow), nullptr);
  gtk_container_add(GTK_CONTAINER(bar), view);
  gtk_widget_show(view);
  gtk_widget_realize(GTK_WIDGET(bar));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);

  g_unix_signal_add(
      SIGUSR1,
      [](gpointer w) -> gboolean {
        gtk_widget_show(GTK_WIDGET(w));
        return G_SOURCE_CONTINUE;
      },
      bar);
  g_unix_signal_add(
      SIGUSR2,
      [](gpointer w) -> gboolean {
        gtk_widget_hide(GTK_WIDGET(w));
        return G_SOURCE_CONTINUE;
      },
      bar);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  return 0;
}
