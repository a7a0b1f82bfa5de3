#include "platform/gtk/printing.h"

#include <gtk/gtkunixprint.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A file that a hook reserved, as it was then: removed again only while it is still that
// empty file.
struct Held {
  PrintFile file;
  std::optional<std::pair<dev_t, ino_t>> id;

  explicit Held(PrintFile f) : file(std::move(f)) {
    struct stat st;
    if (file.reserved && ::lstat(file.path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      id = std::pair{st.st_dev, st.st_ino};
  }
  void release() const {
    struct stat st;
    if (id && ::lstat(file.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
        st.st_dev == id->first && st.st_ino == id->second)
      ::unlink(file.path.c_str());
  }
};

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

void print(WindowPrints& prints, PrintTarget target) {
  if (prints.busy)  // one dialog at a time; as a browser does, a print() meanwhile is dropped
    return;
  prints.busy = true;
  // The web view, and with it `prints`, stays while the dialog is open.
  g_object_ref(prints.view);
  prints.session->run(prints.window->label(), webkit_print_operation_new(prints.view),
                      std::move(target), [&prints] {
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
  PrintRequest request{std::nullopt, WebviewRef{prints->window->label(), prints->window->label()},
                       title};
  if (auto parsed = url::Url::parse(origin))
    request.origin = *parsed;
  std::optional<PrintTarget> target = (*hook)(request);
  if (!target)
    return TRUE;
  // At once, whatever the page has open. Out of the message's handling, since the dialog runs
  // a loop of its own.
  struct Later {
    WindowPrints* prints;  // kept by its web view, which is kept meanwhile
    PrintTarget target;
  };
  g_object_ref(view);
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<Later> later(static_cast<Later*>(data));
        WebKitWebView* kept = later->prints->view;
        print(*later->prints, std::move(later->target));
        g_object_unref(kept);
        return G_SOURCE_REMOVE;
      },
      new Later{prints, std::move(*target)});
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
                       PrintTarget target, std::function<void()> done) {
  when_printers_known([this, label, operation, target = std::move(target), done = std::move(done)] {
    show(label, operation, target);
    g_object_unref(operation);
    done();
  });
}

void PrintSession::show(const std::string& label, WebKitPrintOperation* operation,
                        const PrintTarget& target) {
  auto* window = static_cast<GtkShellWindow*>(backend_.host().app().get_window(label));
  if (!window || window->destroyed())
    return;
  const std::string proposed = file_uri(target.proposed);
  // GTK's own name for its file printer, when the printers were not listed in time.
  const std::string file_printer =
      file_printer_.empty() ? g_dgettext("gtk30", "Print to File") : file_printer_;
  GtkPrintSettings* offered =
      print_settings_for(last_settings_, proposed, default_printer_, file_printer);
  // Our own dialog rather than the engine's, so that the file is chosen, and held, only once the
  // user prints: offered as held, GTK's dialog would ask to replace it.
  auto* dialog = GTK_PRINT_UNIX_DIALOG(gtk_print_unix_dialog_new(nullptr, window->gtk_window()));
  gtk_print_unix_dialog_set_settings(dialog, offered);
  g_object_unref(offered);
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

  // Into the file offered: held now, under that name unless something took it meanwhile. A file
  // the user chose in the dialog is theirs (GTK asked before it replaces one).
  const char* output = gtk_print_settings_get(chosen, GTK_PRINT_SETTINGS_OUTPUT_URI);
  char* output_path = output ? g_filename_from_uri(output, nullptr, nullptr) : nullptr;
  if (to_file && output_path && target.reserve && target.proposed == output_path) {
    auto held = std::make_shared<Held>(target.reserve());
    gtk_print_settings_set(chosen, GTK_PRINT_SETTINGS_OUTPUT_URI,
                           file_uri(held->file.path).c_str());
    // A failed print leaves the held file as it was, empty: it goes.
    g_signal_connect_data(
        operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) {
          (*static_cast<std::shared_ptr<Held>*>(data))->release();
        }),
        new std::shared_ptr<Held>(held),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Held>*>(data); },
        GConnectFlags(0));
  }
  g_free(output_path);
  webkit_print_operation_set_print_settings(operation, chosen);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(chosen);
  g_object_unref(setup);
  webkit_print_operation_print(operation);
}

}  // namespace platform::gtk
