#include "platform/gtk/drops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/gtk/drop_messages.h"
#include "platform/url/url.h"

namespace platform::gtk {

namespace {

using namespace drop_messages;

// A drop that no page handler cancels is the engine's to act on, and it acts by loading what
// was dropped (a file, a link) in the window. Run in a script world of its own in every frame,
// listening on the window, after every handler of the page's elements: a drag over anything but
// editable content or a form field is taken (dragover cancelled) and its drop cancelled, so the
// engine never gets to load it. Editable content and form fields keep the engine's own handling:
// text inserted, files given to a file field. The page's own handlers see every event as before.
constexpr const char* kDropGuard = R"js((() => {
  const engineHandles = (target) => {
    const element = target instanceof Element ? target : target && target.parentElement;
    return !!element && (element.isContentEditable || !!element.closest('input, textarea'));
  };
  const take = (event) => {
    if (!engineHandles(event.target)) event.preventDefault();
  };
  addEventListener('dragover', take);
  addEventListener('drop', take);
})();)js";

constexpr const char* kDropGuardWorld = "platform-drop-guard";
constexpr const char* kStateKey = "platform-drops";

// A drop released before the page saw the drag (a quick drag and release) is performed by the
// engine without asking the page; the load it then starts comes at once. Past this, a load of
// the dropped address is someone else's.
constexpr gint64 kDropLoadWindowUs = 10 * G_USEC_PER_SEC;

// One web view's drops. The engine asks for the dragged data as the drag first moves over the
// view, and performs the drop once it has it: both after the handlers here.
struct DropState {
  std::string site_origin;
  GdkDragContext* drag = nullptr;  // the drag whose addresses are known; held
  std::vector<std::string> uris;
  bool drop_waiting = false;  // dropped before its addresses arrived
  // The addresses of the last drop, and when it was made: the engine's load of one is refused.
  std::vector<std::string> dropped;
  gint64 dropped_at = 0;

  explicit DropState(std::string origin) : site_origin(std::move(origin)) {}
  DropState(const DropState&) = delete;
  DropState& operator=(const DropState&) = delete;
  ~DropState() { forget_drag(); }

  void forget_drag() {
    if (drag)
      g_object_unref(drag);
    drag = nullptr;
    uris.clear();
    drop_waiting = false;
  }
  void follow(GdkDragContext* context) {
    if (drag == context)
      return;
    forget_drag();
    drag = GDK_DRAG_CONTEXT(g_object_ref(context));
  }
};

bool offers_uris(GdkDragContext* context) {
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list)
      return true;
  }
  return false;
}

// The local file an address names, or "" for anything else (another host's, not a file).
std::string local_path(const std::string& uri) {
  char* host = nullptr;
  char* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
  std::string result;
  if (path && (!host || !*host || g_strcmp0(host, "localhost") == 0))
    result = path;
  g_free(path);
  g_free(host);
  return result;
}

// The content of the regular file at `path` when it is at most `budget` bytes. Opened without
// waiting, so a named pipe or a device dropped by mistake never holds the window.
GBytes* read_regular_file(const std::string& path, std::size_t budget) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::size_t>(st.st_size) > budget) {
    close(fd);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  auto* data = static_cast<char*>(g_malloc(size ? size : 1));
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return g_bytes_new_take(data, got);  // a file that shrank meanwhile is what it now holds
}

// The media type a browser gives a file of this name, or "" when the name does not tell.
std::string media_type(const std::string& name) {
  gboolean uncertain = FALSE;
  char* content_type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
  char* mime = content_type && !uncertain ? g_content_type_get_mime_type(content_type) : nullptr;
  std::string result = mime ? mime : "";
  g_free(mime);
  g_free(content_type);
  return result == "application/octet-stream" ? "" : result;
}

// The files of the drop being made, to the page: only from another program (a drag out of one
// of this application's own pages names addresses a page chose), only local regular files, and
// no more than the bound.
void hand_files_to_page(WebKitWebView* view, DropState& state) {
  GVariantBuilder files;
  g_variant_builder_init(&files, G_VARIANT_TYPE("a(ssay)"));
  const bool from_another_program = state.drag && !gtk_drag_get_source_widget(state.drag);
  std::size_t left = kMaxDroppedBytes;
  for (const std::string& uri : from_another_program ? state.uris : std::vector<std::string>{}) {
    const std::string path = local_path(uri);
    if (path.empty())
      continue;
    GBytes* content = read_regular_file(path, left);
    if (!content) {
      g_warning(
          "a dropped file is not given to the page (not a readable regular file, or past "
          "the %zu bytes one drop may carry): %s",
          kMaxDroppedBytes, path.c_str());
      continue;
    }
    left -= g_bytes_get_size(content);
    char* name = g_path_get_basename(path.c_str());
    g_variant_builder_add(&files, "(ss@ay)", name, media_type(name).c_str(),
                          g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, content, TRUE));
    g_free(name);
    g_bytes_unref(content);
  }
  GVariant* params = g_variant_new("(sa(ssay))", state.site_origin.c_str(), &files);
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kDroppedFiles, params),
                                       nullptr, nullptr, nullptr);
  state.dropped = state.uris;
  state.dropped_at = g_get_monotonic_time();
  state.forget_drag();
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                      GtkSelectionData* data, guint, guint, gpointer self) {
  auto& state = *static_cast<DropState*>(self);
  if (!data ||
      gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list"))
    return;
  state.follow(context);
  state.uris.clear();
  if (char** uris = gtk_selection_data_get_uris(data)) {
    for (char** uri = uris; *uri; ++uri)
      state.uris.emplace_back(*uri);
    g_strfreev(uris);
  }
  if (state.drop_waiting)
    hand_files_to_page(WEBKIT_WEB_VIEW(widget), state);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint, gpointer self) {
  auto& state = *static_cast<DropState*>(self);
  const bool known = state.drag == context;
  state.follow(context);
  if (known || !offers_uris(context)) {
    hand_files_to_page(WEBKIT_WEB_VIEW(widget), state);
    return FALSE;
  }
  // The engine asks for the data first, and drops once it has it: the files follow then. Until
  // they do, the page holds none, so that this drop can never find those of an earlier one.
  hand_files_to_page(WEBKIT_WEB_VIEW(widget), state);
  state.follow(context);
  state.drop_waiting = true;
  return FALSE;
}

std::string normalised(const char* uri) {
  auto parsed = url::Url::parse(uri ? uri : "");
  return parsed ? parsed->href() : std::string(uri ? uri : "");
}

// Connected before the navigation policy: the engine's load of what a drop that no page took
// carried is refused, whether the navigation policy would admit the address or not.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer self) {
  auto& state = *static_cast<DropState*>(self);
  if (state.dropped.empty() || (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                                type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION))
    return FALSE;
  if (g_get_monotonic_time() - state.dropped_at > kDropLoadWindowUs) {
    state.dropped.clear();
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // Links followed, forms sent, reloads and history are the page's and the user's own.
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_OTHER)
    return FALSE;
  const std::string target =
      normalised(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  auto found =
      std::find_if(state.dropped.begin(), state.dropped.end(),
                   [&](const std::string& uri) { return normalised(uri.c_str()) == target; });
  if (found == state.dropped.end())
    return FALSE;
  state.dropped.clear();
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void add_drop_guard(WebKitUserContentManager* content) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kDropGuard, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kDropGuardWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void apply_drop_setting(WebKitWebView* view, const WindowDefinition& definition,
                        const std::string& site_origin) {
  if (!definition.drag_drop) {
    gtk_drag_dest_unset(GTK_WIDGET(view));
    return;
  }
  auto* state = new DropState(site_origin);
  g_object_set_data_full(G_OBJECT(view), kStateKey, state,
                         [](gpointer p) { delete static_cast<DropState*>(p); });
  // Before the engine's own handlers, which run last.
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
}

}  // namespace platform::gtk
