#pragma once
// Pages' window.print() in the windows that have a print hook: the print dialog for the page at
// once, even while the page has requests open, with the desktop's default printer chosen, or
// printing to a PDF file (the hook offers it, and says where the engine writes it) when there
// is none; what the user chose last is offered again for the rest of the session. A document that
// the hook refuses (an off-site frame), and every window without a hook, shows nothing.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/print.h"

namespace platform::gtk {

class GtkBackend;
class GtkShellWindow;

class PrintSession {
 public:
  explicit PrintSession(GtkBackend& backend) : backend_(backend) {}
  ~PrintSession();
  PrintSession(const PrintSession&) = delete;
  PrintSession& operator=(const PrintSession&) = delete;

  void attach(GtkShellWindow& window);

  // Shows the print dialog for `operation` (owned from now on) in the window labelled `label`,
  // offering the file `offered` for printing to a file, and prints what the user chose; `done`
  // is called once the dialog has closed.
  void run(const std::string& label, WebKitPrintOperation* operation, std::string offered,
           std::function<void()> done);

 private:
  // The printers are looked for once, at the first print; a dialog waits a moment for them.
  void when_printers_known(std::function<void()> then);
  void printers_known();
  void show(const std::string& label, WebKitPrintOperation* operation, const std::string& offered);

  GtkBackend& backend_;
  GtkPrintSettings* last_settings_ = nullptr;  // owned
  GtkPageSetup* last_page_setup_ = nullptr;    // owned
  enum class Printers { unknown, looking, known } printers_ = Printers::unknown;
  std::string default_printer_;
  std::string file_printer_;
  std::vector<std::function<void()>> waiting_;
  guint deadline_ = 0;
};

}  // namespace platform::gtk
