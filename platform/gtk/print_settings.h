#pragma once
// What a print dialog offers first.

#include <gtk/gtk.h>

#include <string>

namespace platform::gtk {

// The settings a print dialog opens with: a copy of `last` (the last print's: its printer,
// copies, ...) when it names a printer, else the desktop's default printer or, when there is
// none, `file_printer`; in any case printing to a file goes to `file_uri`, as PDF. The caller
// owns the result.
GtkPrintSettings* print_settings_for(GtkPrintSettings* last, const std::string& file_uri,
                                     const std::string& default_printer,
                                     const std::string& file_printer);

}  // namespace platform::gtk
