#include "platform/gtk/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/core/app.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/user_dirs.h"
#include "platform/url/url.h"

namespace platform::gtk {

// A hook may reserve the destination by creating the file itself. The engine is then not let
// near that name: WebKitGTK, allowed to overwrite, deletes the file and creates it anew (in its
// network process, some time after the destination is set), which frees the name for a moment
// in which another download could be given it; not allowed to, it fails on the file and deletes
// it for network downloads, and writes over it all the same for blob downloads. So the engine
// writes into a private sibling of the reservation, and the finished file is renamed over the
// reservation: the name stays taken from the hook's decision on, and holds either nothing or the
// whole file.

namespace {

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
};

std::optional<FileId> regular_file_id(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool same_file(const std::string& path, const FileId& id) {
  auto now = regular_file_id(path);
  return now && now->device == id.device && now->inode == id.inode;
}

// The file that a hook created to hold a download's name, and the sibling the engine writes.
struct Reservation {
  std::string path;
  FileId id;
  std::string partial;
};

// A new empty file beside `path`, hidden, under a name no one else uses.
std::optional<std::string> create_partial_beside(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, ".partial-%08x%08x", g_random_int(), g_random_int());
    std::string candidate = folder + name;
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST)
      return std::nullopt;
  }
  return std::nullopt;
}

// What one download carries between its signals.
struct DownloadState {
  GtkBackend* backend = nullptr;
  std::string window_label;
  std::optional<url::Url> url;
  bool allowed = false;  // the hook let it go ahead
  std::string destination;
  std::optional<Reservation> reservation;
  bool failed = false;
};

// The window that started the download, while it lives and has a download hook.
const DownloadHook* hook_of(const DownloadState& state, GtkShellWindow*& window) {
  BackendHost& host = state.backend->host();
  window = static_cast<GtkShellWindow*>(host.app().get_window(state.window_label));
  return window ? host.download_hook(*window) : nullptr;
}

// The finished file goes onto its reserved name; a failed download leaves neither file.
// Whether the download ended well, and where the file is.
std::pair<bool, std::optional<std::string>> settle(DownloadState& state) {
  if (!state.reservation)
    return {!state.failed, state.failed ? std::nullopt : std::optional(state.destination)};
  const Reservation& r = *state.reservation;
  if (state.failed) {
    ::unlink(r.partial.c_str());
    if (same_file(r.path, r.id))
      ::unlink(r.path.c_str());
    return {false, std::nullopt};
  }
  // Only over our own reservation; if something else holds the name now, the file keeps its
  // private name rather than replace that.
  if (same_file(r.path, r.id) && ::rename(r.partial.c_str(), r.path.c_str()) == 0)
    return {true, r.path};
  return {true, r.partial};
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
  DownloadEvent event = DownloadRequested{*parsed, proposed, false};
  WebviewRef ref{window->label(), window->label()};
  if (!(*hook)(ref, event)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  const auto& requested = std::get<DownloadRequested>(event);
  state->allowed = true;
  state->destination = requested.destination;
  std::string target = state->destination;
  bool overwrite = false;
  if (requested.destination_reserved) {
    if (auto id = regular_file_id(state->destination)) {
      if (auto partial = create_partial_beside(state->destination)) {
        state->reservation = Reservation{state->destination, *id, *partial};
        target = *partial;
      } else {
        target = state->destination;  // no sibling possible: into the reservation itself
      }
      overwrite = true;
    }
  }
  // Without a file of its own to write into, the engine must not write over anything.
  webkit_download_set_allow_overwrite(download, overwrite);
  // This engine takes a plain file system path here (a file:// URI works as well).
  webkit_download_set_destination(download, target.c_str());
  return TRUE;
}

void on_download_failed(WebKitDownload*, GError*, gpointer data) {
  static_cast<DownloadState*>(data)->failed = true;
}

void on_download_finished(WebKitDownload*, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  if (!state->allowed)
    return;  // refused before it began: the hook has had its answer
  auto [success, path] = settle(*state);
  GtkShellWindow* window = nullptr;
  const DownloadHook* hook = hook_of(*state, window);
  if (!hook)
    return;
  DownloadEvent event = DownloadFinished{*state->url, std::move(path), success};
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
