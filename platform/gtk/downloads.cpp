#include "platform/gtk/downloads.h"

#include <string>
#include <utility>

#include "platform/core/app.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/user_dirs.h"
#include "platform/url/url.h"

namespace platform::gtk {

namespace {

// What one download carries between its signals.
struct DownloadState {
  GtkBackend* backend = nullptr;
  std::string window_label;
  std::optional<url::Url> url;
  bool allowed = false;  // the hook let it go ahead
  std::string destination;
  bool failed = false;
  std::string error;  // the engine's, when it failed
};

// The window that started the download, while it lives and has a download hook.
const DownloadHook* hook_of(const DownloadState& state, GtkShellWindow*& window) {
  BackendHost& host = state.backend->host();
  window = static_cast<GtkShellWindow*>(host.app().get_window(state.window_label));
  return window ? host.download_hook(*window) : nullptr;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  GtkShellWindow* window = nullptr;
  const DownloadHook* hook = hook_of(*state, window);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  auto parsed = url::Url::parse(uri ? uri : "");
  if (!hook || !parsed) {
    webkit_download_cancel(download);
    return TRUE;
  }
  state->url = *parsed;
  // What the engine would choose by itself: the Downloads folder and the suggested name.
  auto folder = downloads_dir();
  std::string proposed = (folder ? *folder : std::string()) + "/" + (suggested ? suggested : "");
  DownloadEvent event = DownloadRequested{*parsed, proposed};
  WebviewRef ref{window->label(), window->label()};
  if (!(*hook)(ref, event)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  state->allowed = true;
  state->destination = std::get<DownloadRequested>(event).destination;
  // Never over an existing file. (For blob downloads this engine writes over one all the same:
  // a hook that must be sure gives a destination in a folder of its own.)
  webkit_download_set_allow_overwrite(download, FALSE);
  // This engine takes a plain file system path here (a file:// URI works as well).
  webkit_download_set_destination(download, state->destination.c_str());
  return TRUE;
}

void on_download_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  state->failed = true;
  state->error = error && error->message ? error->message : "the download failed";
}

void on_download_finished(WebKitDownload*, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  if (!state->allowed)
    return;  // refused before it began: the hook has had its answer
  GtkShellWindow* window = nullptr;
  const DownloadHook* hook = hook_of(*state, window);
  if (!hook)
    return;
  DownloadEvent event =
      DownloadFinished{*state->url, state->destination, !state->failed, state->error};
  WebviewRef ref{window->label(), window->label()};
  (*hook)(ref, event);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  GtkShellWindow* window = backend->window_of(webkit_download_get_web_view(download));
  if (!window || !backend->host().download_hook(*window)) {
    // Left to itself the engine would save into the Downloads folder, over a file of the same
    // name for blob downloads; a web view without a hook writes nothing anywhere.
    webkit_download_cancel(download);
    return;
  }
  auto* state = new DownloadState{};
  state->backend = backend;
  state->window_label = window->label();
  g_object_set_data_full(G_OBJECT(download), "platform-download", state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });

  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), state);
}

}  // namespace

void attach_download_hooks(WebKitWebContext* context, GtkBackend& backend) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &backend);
}

}  // namespace platform::gtk
