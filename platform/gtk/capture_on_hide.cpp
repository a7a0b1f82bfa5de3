#include "platform/gtk/capture_on_hide.h"

namespace platform::gtk {

namespace {

void on_hidden(GtkWidget*, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  // The engine takes the end from an active or muted capture only.
  if (webkit_web_view_get_microphone_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE)
    webkit_web_view_set_microphone_capture_state(view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  if (webkit_web_view_get_camera_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE)
    webkit_web_view_set_camera_capture_state(view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  if (webkit_web_view_get_display_capture_state(view) != WEBKIT_MEDIA_CAPTURE_STATE_NONE)
    webkit_web_view_set_display_capture_state(view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
}

}  // namespace

void end_capture_on_hide(GtkShellWindow& window) {
  // The web view lives as long as the window.
  g_signal_connect_object(window.gtk_window(), "hide", G_CALLBACK(on_hidden), window.web_view(),
                          GConnectFlags(0));
}

}  // namespace platform::gtk
