#include "platform/gtk/downloads.h"

#include <unistd.h>

#include "platform/core/user_dirs.h"
#include "platform/gtk/gtk_application.h"
#include "platform/url/url.h"

namespace platform::gtk {

namespace {

// What one download carries between its signals.
struct DownloadState {
  GtkApplicationImpl* app = nullptr;
  std::string window_label;
  std::optional<url::Url> url;
  std::string destination;
  bool reserved = false;
  bool failed = false;
};

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  auto* window = static_cast<GtkShellWindow*>(state->app->get_window(state->window_label));
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  auto parsed = url::Url::parse(uri ? uri : "");
  if (!window || !window->hooks().on_download || !parsed) {
    webkit_download_cancel(download);
    return TRUE;
  }
  state->url = *parsed;
  // What the engine would choose by itself: the Downloads folder and the suggested name.
  auto folder = downloads_dir();
  std::string proposed = (folder ? *folder : std::string()) + "/" + (suggested ? suggested : "");
  DownloadEvent event = DownloadRequested{*parsed, proposed, false};
  WebviewRef ref{window->label(), window->label()};
  if (!window->hooks().on_download(ref, event)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  const auto& requested = std::get<DownloadRequested>(event);
  state->destination = requested.destination;
  state->reserved = requested.destination_reserved;
  // Overwriting is allowed only into a file that the hook created for this download.
  webkit_download_set_allow_overwrite(download, state->reserved);
  webkit_download_set_destination(download, state->destination.c_str());
  return TRUE;
}

void on_download_failed(WebKitDownload*, GError*, gpointer data) {
  static_cast<DownloadState*>(data)->failed = true;
}

void on_download_finished(WebKitDownload*, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  if (!state->url)
    return;  // refused before it began
  if (state->failed && state->reserved && !state->destination.empty())
    ::unlink(state->destination.c_str());  // the empty reservation
  auto* window = static_cast<GtkShellWindow*>(state->app->get_window(state->window_label));
  if (!window || !window->hooks().on_download)
    return;
  DownloadEvent event = DownloadFinished{
      *state->url,
      state->destination.empty() ? std::nullopt : std::optional<std::string>(state->destination),
      !state->failed};
  WebviewRef ref{window->label(), window->label()};
  window->hooks().on_download(ref, event);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* app = static_cast<GtkApplicationImpl*>(self);
  GtkShellWindow* window = app->window_of(webkit_download_get_web_view(download));
  if (!window || !window->hooks().on_download) {
    // A web view without a download hook writes nothing anywhere.
    webkit_download_cancel(download);
    return;
  }
  auto* state = new DownloadState{app, window->label(), std::nullopt, {}, false, false};
  g_object_set_data_full(G_OBJECT(download), "platform-download", state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });

  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), state);
}

}  // namespace

void attach_download_hooks(WebKitWebContext* context, GtkApplicationImpl& app) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace platform::gtk
