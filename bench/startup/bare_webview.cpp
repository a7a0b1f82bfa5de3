// The baseline of the start-up benchmark: the least a GTK 3 + WebKitGTK program does to show a
// page. One 1400x950 window, one web view, the address from the command line; nothing else.
//
// `--quick URL` adds what the shell's quick window costs: a second, hidden 420x76 window whose
// web view shares the first one's web process (related-view) and loads URL. The benchmark uses it
// to tell the second web view's share apart from the rest of the shell.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* url = nullptr;
  const char* quick_url = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0 && i + 1 < argc)
      quick_url = argv[++i];
    else
      url = argv[i];
  }
  if (!url) {
    std::fprintf(stderr, "usage: %s [--quick URL] URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 950);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);

  if (quick_url) {
    GtkWidget* quick = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(quick), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(quick), FALSE);
    GtkWidget* quick_view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, nullptr));
    gtk_widget_set_size_request(quick_view, 420, 76);
    gtk_container_add(GTK_CONTAINER(quick), quick_view);
    gtk_widget_show(quick_view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(quick_view), quick_url);
    // Hidden but on the display, as the shell keeps it.
    gtk_widget_realize(quick);
  }

  gtk_main();
  return 0;
}
