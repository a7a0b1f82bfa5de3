#include "platform/gtk/printing.h"

#include <gtk/gtkunixprint.h>

#include <memory>
#include <optional>
#include <utility>

#include "platform/core/app.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/print_messages.h"
#include "platform/gtk/print_settings.h"

namespace platform::gtk {

using namespace print_messages;

namespace {

// How long the first dialog waits for the desktop's printers to be listed.
constexpr guint kPrintersWaitMs = 1000;

std::string file_uri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

// One web view's prints: whether a dialog is open.
struct WindowPrints {
  PrintSession* session;
  GtkShellWindow* window;
  WebKitWebView* view;  // which owns this
  bool busy = false;
};

void print(WindowPrints& prints, std::string offered) {
  if (prints.busy)  // one dialog at a time; as a browser does, a print() meanwhile is dropped
    return;
  prints.busy = true;
  // The web view, and with it `prints`, stays while the dialog is open.
  g_object_ref(prints.view);
  prints.session->run(prints.window->label(), webkit_print_operation_new(prints.view),
                      std::move(offered), [&prints] {
                        prints.busy = false;
                        g_object_unref(prints.view);
                      });
}

gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), kPrint) != 0)
    return FALSE;
  auto* prints = static_cast<WindowPrints*>(self);
  GVariant* params = webkit_user_message_get_parameters(message);
  const PrintHook* hook = prints->window->owner().host().print_hook(*prints->window);
  if (!hook || !*hook || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kPrintSignature)))
    return TRUE;
  const char* origin = "";
  const char* title = "";
  g_variant_get(params, "(&s&s)", &origin, &title);
  PrintEvent event = PrintRequested{std::nullopt, title, {}};
  if (auto parsed = url::Url::parse(origin))
    std::get<PrintRequested>(event).origin = *parsed;
  WebviewRef ref{prints->window->label(), prints->window->label()};
  if (!(*hook)(ref, event))
    return TRUE;
  // At once, whatever the page has open. Out of the message's handling, since the dialog runs
  // a loop of its own.
  struct Later {
    WindowPrints* prints;  // kept by its web view, which is kept meanwhile
    std::string offered;
  };
  g_object_ref(view);
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<Later> later(static_cast<Later*>(data));
        WebKitWebView* kept = later->prints->view;
        print(*later->prints, std::move(later->offered));
        g_object_unref(kept);
        return G_SOURCE_REMOVE;
      },
      new Later{prints, std::move(std::get<PrintRequested>(event).offered)});
  return TRUE;
}

// The engine's own print requests: no page can make one (its print() is replaced), and what
// else would make one is refused.
gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  return TRUE;
}

bool from_file_backend(GtkPrinter* printer) {
  GtkPrintBackend* backend = gtk_printer_get_backend(printer);
  return backend && g_strcmp0(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendFile") == 0;
}

}  // namespace

PrintSession::~PrintSession() {
  if (deadline_)
    g_source_remove(deadline_);
  if (last_settings_)
    g_object_unref(last_settings_);
  if (last_page_setup_)
    g_object_unref(last_page_setup_);
}

void PrintSession::attach(GtkShellWindow& window) {
  auto* prints = new WindowPrints{this, &window, window.web_view(), false};
  g_object_set_data_full(G_OBJECT(window.web_view()), "platform-prints", prints,
                         [](gpointer p) { delete static_cast<WindowPrints*>(p); });
  g_signal_connect(window.web_view(), "user-message-received", G_CALLBACK(on_message), prints);
  g_signal_connect(window.web_view(), "print", G_CALLBACK(on_print), nullptr);
}

void PrintSession::when_printers_known(std::function<void()> then) {
  if (printers_ == Printers::known) {
    then();
    return;
  }
  waiting_.push_back(std::move(then));
  if (printers_ == Printers::looking)
    return;
  printers_ = Printers::looking;
  gtk_enumerate_printers(
      [](GtkPrinter* printer, gpointer self) -> gboolean {
        auto* session = static_cast<PrintSession*>(self);
        if (from_file_backend(printer))
          session->file_printer_ = gtk_printer_get_name(printer);
        else if (gtk_printer_is_default(printer))
          session->default_printer_ = gtk_printer_get_name(printer);
        return FALSE;  // on through every printer
      },
      this, [](gpointer self) { static_cast<PrintSession*>(self)->printers_known(); }, FALSE);
  deadline_ = g_timeout_add(
      kPrintersWaitMs,
      [](gpointer self) -> gboolean {
        auto* session = static_cast<PrintSession*>(self);
        session->deadline_ = 0;
        session->printers_known();  // the ones listed so far
        return G_SOURCE_REMOVE;
      },
      this);
}

void PrintSession::printers_known() {
  if (deadline_)
    g_source_remove(std::exchange(deadline_, 0));
  printers_ = Printers::known;
  for (auto& then : std::exchange(waiting_, {}))
    then();
}

void PrintSession::run(const std::string& label, WebKitPrintOperation* operation,
                       std::string offered, std::function<void()> done) {
  when_printers_known(
      [this, label, operation, offered = std::move(offered), done = std::move(done)] {
        show(label, operation, offered);
        g_object_unref(operation);
        done();
      });
}

namespace {

// The engine writing one page into the hook's file, and the hook told how it ended.
struct FilePrint {
  GtkBackend* backend;
  std::string label;
  std::string path;
  std::string error;  // set when the engine failed
  bool failed = false;
};

void on_file_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* print = static_cast<FilePrint*>(data);
  print->failed = true;
  print->error = error ? error->message : "";
}

void on_file_print_finished(WebKitPrintOperation* operation, gpointer data) {
  std::unique_ptr<FilePrint> print(static_cast<FilePrint*>(data));
  g_signal_handlers_disconnect_by_data(operation, data);
  BackendHost& host = print->backend->host();
  auto* window = static_cast<GtkShellWindow*>(host.app().get_window(print->label));
  const PrintHook* hook = window ? host.print_hook(*window) : nullptr;
  PrintEvent event = PrintFinished{print->path, !print->failed, print->error};
  if (hook && *hook)
    (*hook)(WebviewRef{print->label, print->label}, event);
}

}  // namespace

void PrintSession::show(const std::string& label, WebKitPrintOperation* operation,
                        const std::string& offered) {
  auto* window = static_cast<GtkShellWindow*>(backend_.host().app().get_window(label));
  if (!window || window->destroyed())
    return;
  const std::string offered_uri = file_uri(offered);
  // GTK's own name for its file printer, when the printers were not listed in time.
  const std::string file_printer =
      file_printer_.empty() ? g_dgettext("gtk30", "Print to File") : file_printer_;
  GtkPrintSettings* settings =
      print_settings_for(last_settings_, offered_uri, default_printer_, file_printer);
  // Our own dialog rather than the engine's: the engine's writes straight into the file chosen,
  // where the hook has its own place for it.
  auto* dialog = GTK_PRINT_UNIX_DIALOG(gtk_print_unix_dialog_new(nullptr, window->gtk_window()));
  gtk_print_unix_dialog_set_settings(dialog, settings);
  g_object_unref(settings);
  if (last_page_setup_)
    gtk_print_unix_dialog_set_page_setup(dialog, last_page_setup_);
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
  // What the engine lays out itself as it prints.
  gtk_print_unix_dialog_set_manual_capabilities(
      dialog, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                   GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                   GTK_PRINT_CAPABILITY_SCALE));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  GtkPrinter* printer =
      response == GTK_RESPONSE_OK ? gtk_print_unix_dialog_get_selected_printer(dialog) : nullptr;
  if (!printer) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
    return;
  }
  GtkPrintSettings* chosen = gtk_print_unix_dialog_get_settings(dialog);
  gtk_print_settings_set_printer(chosen, gtk_printer_get_name(printer));
  GtkPageSetup* setup = gtk_page_setup_copy(gtk_print_unix_dialog_get_page_setup(dialog));
  const bool to_file = from_file_backend(printer);
  gtk_widget_destroy(GTK_WIDGET(dialog));

  // What the user chose is offered the next time.
  if (last_settings_)
    g_object_unref(last_settings_);
  last_settings_ = gtk_print_settings_copy(chosen);
  if (last_page_setup_)
    g_object_unref(last_page_setup_);
  last_page_setup_ = gtk_page_setup_copy(setup);

  // Into the file offered: the hook says where the engine writes instead, and hears how it
  // ended. A file the user chose in the dialog is theirs (GTK asked before it replaces one).
  const char* output = gtk_print_settings_get(chosen, GTK_PRINT_SETTINGS_OUTPUT_URI);
  char* output_path = output ? g_filename_from_uri(output, nullptr, nullptr) : nullptr;
  const bool offered_file = to_file && output_path && offered == output_path;
  g_free(output_path);
  if (offered_file) {
    const PrintHook* hook = backend_.host().print_hook(*window);
    PrintEvent event = PrintToFile{offered, {}};
    if (!hook || !*hook || !(*hook)(WebviewRef{label, label}, event) ||
        std::get<PrintToFile>(event).destination.empty()) {
      g_object_unref(chosen);
      g_object_unref(setup);
      return;
    }
    auto* print = new FilePrint{&backend_, label, std::get<PrintToFile>(event).destination, {}};
    gtk_print_settings_set(chosen, GTK_PRINT_SETTINGS_OUTPUT_URI, file_uri(print->path).c_str());
    g_signal_connect(operation, "failed", G_CALLBACK(on_file_print_failed), print);
    g_signal_connect(operation, "finished", G_CALLBACK(on_file_print_finished), print);
  }
  webkit_print_operation_set_print_settings(operation, chosen);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(chosen);
  g_object_unref(setup);
  webkit_print_operation_print(operation);
}

}  // namespace platform::gtk
