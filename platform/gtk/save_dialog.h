#pragma once
// The desktop's save dialog (through the file chooser portal where GTK uses one), modal to a
// window of the application.

#include <gtk/gtk.h>

#include "platform/core/save_dialog.h"

namespace platform::gtk {

// Shows the dialog and returns; `done` gets the chosen local path or nothing, once.
void show_save_dialog(GtkWindow* parent, const SaveDialog& dialog, SaveDialogDone done);

}  // namespace platform::gtk
