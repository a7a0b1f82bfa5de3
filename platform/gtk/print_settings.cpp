/*
 * A previous choice is carried over only if it names a printer; otherwise fresh settings take the
 * first non-empty fallback name, and the PDF target is added in both cases.
 */
#include "platform/gtk/print_settings.h"

namespace platform::gtk {

GtkPrintSettings* print_settings_for(GtkPrintSettings* last, const std::string& file_uri,
                                     const std::string& default_printer,
                                     const std::string& file_printer) {
  const char* chosen = last ? gtk_print_settings_get_printer(last) : nullptr;
  GtkPrintSettings* settings =
      chosen && *chosen ? gtk_print_settings_copy(last) : gtk_print_settings_new();
  if (!chosen || !*chosen) {
    const std::string& printer = default_printer.empty() ? file_printer : default_printer;
    if (!printer.empty())
      gtk_print_settings_set_printer(settings, printer.c_str());
  }
  // Set after the copy, so it replaces any output file carried over from `last`.
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, file_uri.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  return settings;
}

}  // namespace platform::gtk
