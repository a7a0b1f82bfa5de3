#include "platform/gtk/gtk_application.h"

#include "platform/gtk/x11.h"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/core/user_dirs.h"
#include "platform/gtk/families/families.h"
#include "platform/url/url.h"

namespace platform::gtk {

namespace {

GdkPixbuf* decode_icon(const std::optional<Icon>& icon) {
  if (!icon || icon->encoded.empty()) return nullptr;
  GInputStream* stream =
      g_memory_input_stream_new_from_data(icon->encoded.data(), static_cast<gssize>(icon->encoded.size()), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  return pixbuf;  // none: windows simply get no icon of their own
}

// The bridge's web process extension: beside the executable in a build tree, else installed.
std::string web_extensions_dir() {
  char* exe = g_file_read_link("/proc/self/exe", nullptr);
  std::string dir;
  if (exe) {
    char* parent = g_path_get_dirname(exe);
    dir = std::string(parent) + "/webext";
    g_free(parent);
    g_free(exe);
  }
  if (dir.empty() || !g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) dir = PLATFORM_WEBEXT_INSTALL_DIR;
  return dir;
}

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
  if (!state->url) return;  // refused before it began
  if (state->failed && state->reserved && !state->destination.empty())
    ::unlink(state->destination.c_str());  // the empty reservation
  auto* window = static_cast<GtkShellWindow*>(state->app->get_window(state->window_label));
  if (!window || !window->hooks().on_download) return;
  DownloadEvent event = DownloadFinished{
      *state->url,
      state->destination.empty() ? std::nullopt : std::optional<std::string>(state->destination),
      !state->failed};
  WebviewRef ref{window->label(), window->label()};
  window->hooks().on_download(ref, event);
}

}  // namespace

GtkApplicationImpl::GtkApplicationImpl(Builder builder, Context context)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      logger_(std::move(builder_.sink())),
      events_([this](const bridge::Delivery& delivery) { deliver(delivery); }) {}

GtkApplicationImpl::~GtkApplicationImpl() {
  windows_.clear();
  if (default_icon_) g_object_unref(default_icon_);
  if (content_) g_object_unref(content_);
}

Status GtkApplicationImpl::start() {
  // Window placement, always-on-top and global shortcuts need X11; on a Wayland session GTK
  // then goes through XWayland.
  gdk_set_allowed_backends("x11");
  if (!context_.config.identifier.empty()) {
    // WM_CLASS and the desktop entry are named after the identifier.
    g_set_prgname(context_.config.identifier.c_str());
  }
  if (!gtk_init_check(nullptr, nullptr))
    return make_error("cannot open the X11 display (is DISPLAY set?)");
  // After GTK's own start-up, which would capitalise the class.
  if (!context_.config.identifier.empty()) gdk_set_program_class(context_.config.identifier.c_str());
  main_context_ = g_main_context_default();
  if (!context_.config.product_name.empty()) g_set_application_name(context_.config.product_name.c_str());

  default_icon_ = decode_icon(context_.default_window_icon);

  web_context_ = webkit_web_context_get_default();
  std::string extensions = web_extensions_dir();
  webkit_web_context_set_web_extensions_directory(web_context_, extensions.c_str());

  std::optional<url::Url> frontend;
  if (auto parsed = url::Url::parse(context_.frontend_url)) frontend = *parsed;
  bridge_ = std::make_unique<BridgeHost>(*this, context_.access, std::move(frontend));
  bridge_->on_frame_cleared = [this](const std::string& webview, uint64_t frame) {
    events_.forget_frame(webview, frame);
  };
  bridge::Router& router = bridge_->router();
  router.add_family("event", std::make_unique<bridge::EventFamily>(events_));
  register_core_families(router, *this);
  for (std::string_view family : {"image", "menu", "tray"})
    router.add_family(std::string(family), std::make_unique<bridge::UnavailableFamily>(std::string(family)));
  for (auto& registered : builder_.plugins()) router.add_plugin(registered.name, *registered.plugin);
  if (builder_.command_handler()) router.set_command_handler(builder_.command_handler());
  g_signal_connect(web_context_, "download-started", G_CALLBACK(on_download_started), this);
  content_ = webkit_user_content_manager_new();

  for (auto& registered : builder_.plugins()) {
    for (const std::string& source : registered.plugin->frame_scripts()) {
      WebKitUserScript* script = webkit_user_script_new(
          source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content_, script);
      webkit_user_script_unref(script);
    }
  }
  for (auto& registered : builder_.plugins()) {
    if (Status s = registered.plugin->initialize(*this); !s)
      return make_error("plugin \"" + registered.name + "\" failed to initialise: " + s.error().message);
  }

  // Windows marked for automatic creation exist before set-up runs.
  for (const WindowDefinition& definition : context_.config.windows) {
    if (!definition.create) continue;
    if (auto built = build_window(definition, {}); !built) return built.error();
  }
  return ok_status();
}

void GtkApplicationImpl::run() {
  g_idle_add_full(G_PRIORITY_HIGH, on_loop_ready, this, nullptr);
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  windows_.clear();
  std::fflush(nullptr);
  std::exit(exit_status_);
}

gboolean GtkApplicationImpl::on_loop_ready(gpointer self) {
  auto* app = static_cast<GtkApplicationImpl*>(self);
  if (SetupStep& setup = app->builder_.setup_step()) {
    if (Status s = setup(*app); !s) {
      std::fprintf(stderr, "Failed to setup app: %s\n", s.error().message.c_str());
      std::fflush(stderr);
      std::_Exit(101);
    }
  }
  return G_SOURCE_REMOVE;
}

std::string GtkApplicationImpl::resolve_content(const WindowContent& content) const {
  if (const auto* external = std::get_if<ExternalUrl>(&content)) return external->href;
  const auto& page = std::get<AppPage>(content);
  if (page.path.empty()) return context_.frontend_url;
  auto base = url::Url::parse(context_.frontend_url);
  if (!base) return context_.frontend_url;
  auto resolved = url::Url::parse(page.path, *base);
  return resolved ? resolved->href() : context_.frontend_url;
}

Result<Window*> GtkApplicationImpl::build_window(const WindowDefinition& definition,
                                                 WindowHooks hooks) {
  if (!main_context_) return make_error("the application is not running");
  if (get_window(definition.label))
    return make_error("a window labelled \"" + definition.label + "\" already exists");
  std::string href = resolve_content(definition.content);
  if (!url::Url::parse(href)) return make_error("invalid window address \"" + href + "\"");

  // Later web views share the first one's web process: a second process would cost tens of
  // megabytes for a page that is mostly idle.
  WebKitWebView* related = nullptr;
  for (auto& w : windows_) {
    if (!w->destroyed()) {
      related = w->web_view();
      break;
    }
  }
  auto window = std::make_unique<GtkShellWindow>(*this, definition, std::move(hooks),
                                                 web_context_, content_, related);
  g_signal_connect(window->web_view(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(window->web_view(), "create", G_CALLBACK(on_create), this);
  bridge_->attach(*window);
  window->load(href);
  if (definition.visible) {
    gtk_widget_show(GTK_WIDGET(window->gtk_window()));
    if (definition.focus && definition.focusable) gtk_window_present(window->gtk_window());
  } else {
    // A hidden window still exists on the display, with its properties, ready to be shown.
    gtk_widget_realize(GTK_WIDGET(window->gtk_window()));
  }
  windows_.push_back(std::move(window));
  return static_cast<Window*>(windows_.back().get());
}

Window* GtkApplicationImpl::get_window(std::string_view label) {
  for (auto& w : windows_)
    if (!w->destroyed() && w->label() == label) return w.get();
  return nullptr;
}

std::vector<Window*> GtkApplicationImpl::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_)
    if (!w->destroyed()) out.push_back(w.get());
  return out;
}

Plugin* GtkApplicationImpl::plugin(std::string_view name) {
  for (auto& registered : builder_.plugins())
    if (registered.name == name) return registered.plugin.get();
  return nullptr;
}

Status GtkApplicationImpl::emit(std::string_view event, const Json& payload) {
  if (Status valid = bridge::check_event_name(event); !valid) return valid;
  if (main_context_ && g_main_context_is_owner(main_context_)) return events_.emit(event, payload);
  post([this, event = std::string(event), payload] { (void)events_.emit(event, payload); });
  return ok_status();
}

Status GtkApplicationImpl::emit_to(std::string_view target, std::string_view event,
                                   const Json& payload) {
  if (Status valid = bridge::check_event_name(event); !valid) return valid;
  if (main_context_ && g_main_context_is_owner(main_context_))
    return events_.emit_to(target, event, payload);
  post([this, target = std::string(target), event = std::string(event), payload] {
    (void)events_.emit_to(target, event, payload);
  });
  return ok_status();
}

void GtkApplicationImpl::deliver(const bridge::Delivery& delivery) {
  for (auto& w : windows_) {
    if (w->destroyed() || w->label() != delivery.webview) continue;
    BridgeHost::deliver(w->web_view(), delivery.frame, delivery.handler, delivery.event,
                        delivery.event_id,
                        delivery.payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

void GtkApplicationImpl::post(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      main_context_ ? main_context_ : g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkApplicationImpl::request_exit(int status) {
  exit_status_ = status;
  if (!loop_running_) {
    std::fflush(nullptr);
    std::exit(status);
  }
  post([] { gtk_main_quit(); });
}

void GtkApplicationImpl::dispatch_window_event(GtkShellWindow& window, const WindowEvent& event) {
  if (event.kind == WindowEventKind::destroyed) events_.forget_webview(window.label());
  for (auto& listener : builder_.window_listeners()) listener(*this, window, event);
}

GtkShellWindow* GtkApplicationImpl::window_of(WebKitWebView* view) {
  for (auto& w : windows_)
    if (!w->destroyed() && w->web_view() == view) return w.get();
  return nullptr;
}

bool GtkApplicationImpl::allow_navigation(GtkShellWindow& window, const char* uri) {
  auto target = url::Url::parse(uri ? uri : "");
  if (!target) return false;
  WebviewRef ref{window.label(), window.label()};
  for (auto& registered : builder_.plugins())
    if (!registered.plugin->on_navigation(ref, *target)) return false;
  return true;
}

gboolean GtkApplicationImpl::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                              WebKitPolicyDecisionType type, gpointer self) {
  auto* app = static_cast<GtkApplicationImpl*>(self);
  GtkShellWindow* window = app->window_of(view);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      if (window && app->allow_navigation(*window, uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The application has its windows; a page never gets another one, allowed or not.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses: the engine shows what it can and downloads the rest
  }
}

GtkWidget* GtkApplicationImpl::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

void GtkApplicationImpl::on_download_started(WebKitWebContext*, WebKitDownload* download,
                                             gpointer self) {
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

Result<std::unique_ptr<Application>> make_gtk_application(Builder builder, Context context) {
  auto app = std::make_unique<GtkApplicationImpl>(std::move(builder), std::move(context));
  if (Status s = app->start(); !s) return s.error();
  return std::unique_ptr<Application>(std::move(app));
}

}  // namespace platform::gtk

namespace platform {
Result<std::unique_ptr<Application>> build_application(Builder builder, Context context) {
  return gtk::make_gtk_application(std::move(builder), std::move(context));
}
}  // namespace platform
