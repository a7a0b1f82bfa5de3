/*
 * Shows a native save chooser without blocking and hands the outcome to a callback. The callback
 * is moved to the heap and travels as the signal's data; the response handler takes it back, reads
 * the path, releases the dialog and only then calls it.
 */
#include "platform/gtk/save_dialog.h"

#include <memory>
#include <string>

namespace platform::gtk {

namespace {

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<SaveDialogDone> done(static_cast<SaveDialogDone*>(data));
  std::optional<std::string> path;
  // Any other response, such as cancel, leaves `path` empty, and so does an accept that yields no
  // filename.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = chosen;
      g_free(chosen);
    }
  }
  // `data` is freed when this function returns, so the handler must not stay connected to it.
  g_signal_handlers_disconnect_by_data(dialog, data);
  g_object_unref(dialog);  // the reference the dialog was made with
  (*done)(std::move(path));
}

}  // namespace

void show_save_dialog(GtkWindow* parent, const SaveDialog& dialog, SaveDialogDone done) {
  // Accept and cancel buttons with the toolkit's own (translated) labels.
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      dialog.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (const char* home = g_get_home_dir())
    gtk_file_chooser_set_current_folder(chooser, home);
  gtk_file_chooser_set_current_name(chooser, dialog.suggested_name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), parent != nullptr);
  g_signal_connect(native, "response", G_CALLBACK(on_response),
                   new SaveDialogDone(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace platform::gtk
