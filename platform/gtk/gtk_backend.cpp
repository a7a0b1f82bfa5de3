#include "platform/gtk/gtk_backend.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/core/hotkey/route_chain.h"
#include "platform/core/shell/shell.h"
#include "platform/gtk/bridge_host.h"
#include "platform/gtk/cookie_storage.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/gnome_custom_shortcuts.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/hotkey/kglobalaccel_hotkey_service.h"
#include "platform/gtk/hotkey/portal_hotkey_service.h"
#include "platform/gtk/hotkey/x11_hotkey_service.h"
#include "platform/gtk/monitors.h"
#include "platform/gtk/page_recovery.h"
#include "platform/gtk/permissions.h"
#include "platform/gtk/save_dialog.h"
#include "platform/gtk/spelling.h"
#include "platform/gtk/user_folders.h"
#include "platform/gtk/x11.h"
#include "platform/gtk/x11_display.h"

namespace platform::gtk {

namespace {

GdkPixbuf* decode_icon(const std::optional<Icon>& icon) {
  if (!icon || icon->encoded.empty())
    return nullptr;
  GInputStream* stream = g_memory_input_stream_new_from_data(
      icon->encoded.data(), static_cast<gssize>(icon->encoded.size()), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  return pixbuf;  // none: windows simply get no icon of their own
}

bool has_gpu_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir)
    return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, "renderD"))
      found = true;
  g_dir_close(dir);
  return found;
}

// The bridge's web process extension, found from the executable's own place: beside it in a
// build tree, else where the package puts it relative to bin/, so that an unpacked package runs
// from wherever it was unpacked.
std::string web_extensions_dir() {
  char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe) {
    char* parent = g_path_get_dirname(exe);
    std::string dir = std::string(parent) + "/webext";
    std::string installed = std::string(parent) + "/" PLATFORM_WEBEXT_RELATIVE_DIR;
    g_free(parent);
    g_free(exe);
    for (const std::string& candidate : {dir, installed})
      if (g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR))
        return candidate;
  }
  return PLATFORM_WEBEXT_INSTALL_DIR;
}

}  // namespace

GtkBackend::~GtkBackend() {
  for (auto& [id, source] : timers_)
    g_source_remove(source);
  if (default_icon_)
    g_object_unref(default_icon_);
  if (content_)
    g_object_unref(content_);
  if (website_policies_)
    g_object_unref(website_policies_);
}

Status GtkBackend::start(const Context& context, BackendHost& host) {
  host_ = &host;
  identifier_ = context.config.identifier;
  command_shortcuts_ = gtk::GnomeCustomShortcuts::find();
  if (!identifier_.empty()) {
    // WM_CLASS and the desktop entry are named after the identifier.
    g_set_prgname(identifier_.c_str());
  }
  // Window placement, always-on-top and global shortcuts need X11; on a Wayland session GTK
  // then goes through Xwayland.
  Result<UserEnvironment> opened = open_x11_display();
  if (!opened)
    return opened.error();
  launcher_.set_user_environment(std::move(*opened));
  // After GTK's own start-up, which would capitalise the class.
  if (!identifier_.empty())
    gdk_set_program_class(identifier_.c_str());
  main_context_ = g_main_context_default();
  if (!context.config.product_name.empty())
    g_set_application_name(context.config.product_name.c_str());

  default_icon_ = decode_icon(context.default_window_icon);

  // Without a GPU the engine composites in software, which costs about half of the whole
  // process tree's memory and a tenth of the start-up; it then draws directly instead (pages
  // get no WebGL there). A setting of the user's own is kept.
  if (!has_gpu_render_node())
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  web_context_ = webkit_web_context_get_default();
  std::string extensions = web_extensions_dir();
  webkit_web_context_set_web_extensions_directory(web_context_, extensions.c_str());
  hand_early_refusals_to_web_processes(web_context_, context);
  register_status_scheme(web_context_);
  keep_cookies(web_context_);
  enable_spell_checking(web_context_);
  attach_download_hooks(web_context_, *this);
  attach_notification_permissions(web_context_, host.permission_hook(),
                                  context.site ? context.site->href() : std::string());
  // The engine lets a page start sound only on a user's gesture (or while it captures): a page
  // whose first sound comes later, such as after its dictation ended, stays silent.
  if (const PermissionHook& hook = host.permission_hook(); hook && context.site) {
    auto origin = url::Url::parse(context.site->origin().serialize());
    if (origin && hook(PermissionRequest{Permission::autoplay, *origin, std::nullopt}))
      website_policies_ =
          webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  }
  notifications_ = std::make_unique<DesktopNotifications>(
      context.config.product_name, context.config.identifier, host.app().logger(),
      [this](const WebviewRef& webview) { host_->notification_clicked(webview); });
  printing_ = std::make_unique<PrintSession>(*this);
  ui_ = std::make_unique<GtkUi>(host.app().logger());

  content_ = webkit_user_content_manager_new();
  for (const std::string& source : host.frame_scripts()) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
  return ok_status();
}

Result<std::unique_ptr<NativeWindow>> GtkBackend::create_window(const WindowDefinition& definition,
                                                                NativeWindow* related) {
  if (!main_context_)
    return make_error("the application is not running");
  auto* related_view = related ? static_cast<GtkShellWindow*>(related)->web_view() : nullptr;
  auto window =
      std::make_unique<GtkShellWindow>(*this, definition, web_context_, content_, related_view);
  return std::unique_ptr<NativeWindow>(std::move(window));
}

void GtkBackend::present_new(NativeWindow& native) {
  auto& window = static_cast<GtkShellWindow&>(native);
  const WindowDefinition& definition = window.definition();
  if (definition.visible) {
    gtk_widget_show(GTK_WIDGET(window.gtk_window()));
    if (definition.focus && definition.focusable)
      gtk_window_present(window.gtk_window());
  } else {
    // A hidden window still exists on the display, with its properties, ready to be shown.
    gtk_widget_realize(GTK_WIDGET(window.gtk_window()));
  }
}

std::vector<Monitor> GtkBackend::monitors() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? all_monitors(display) : std::vector<Monitor>{};
}

Result<PhysicalPosition> GtkBackend::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer)
    return make_error("the display has no pointer");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // On X11 one scale holds for the whole screen.
  GdkMonitor* monitor = primary_gdk_monitor(display);
  const int scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  return PhysicalPosition{x * scale, y * scale};
}

Result<std::string> GtkBackend::user_folder(const Json& directory) {
  return gtk::user_folder(directory, identifier_);
}

void GtkBackend::notify(Notice notice, NoticeHandlers handlers) {
  if (!notifications_) {
    if (handlers.failed)
      handlers.failed("the application has not started");
    return;
  }
  notifications_->notify(std::move(notice), std::move(handlers));
}

void GtkBackend::choose_save_path(SaveDialog dialog, SaveDialogDone done) {
  GtkWindow* parent = nullptr;
  if (!dialog.parent.empty() && host_) {
    if (Window* window = host_->app().get_window(dialog.parent))
      parent = static_cast<GtkShellWindow*>(window)->gtk_window();
  }
  show_save_dialog(parent, dialog, std::move(done));
}

Status GtkBackend::set_theme(std::optional<std::string> theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings)
    return make_error("no display settings to change");
  gboolean prefers_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefers_dark, nullptr);
  if (!desktop_prefers_dark_)
    desktop_prefers_dark_ = prefers_dark != FALSE;
  const bool dark = theme ? *theme == "dark" : *desktop_prefers_dark_;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  return ok_status();
}

hotkey::KGlobalAccelHotkeyService::Component GtkBackend::kde_component() const {
  // The desktop entry is named after the identifier; System Settings lists the component so.
  return {identifier_, g_get_application_name() ? g_get_application_name() : identifier_};
}

Result<std::unique_ptr<hotkey::HotkeyBackend>> GtkBackend::open_hotkeys(
    hotkey::HotkeyBackend::Handler handler) {
  using hotkey::Reach;
  using hotkey::RouteChain;
  using Opened = Result<std::unique_ptr<hotkey::HotkeyBackend>>;
  GMainContext* context = main_context_;
  const Logger* logger = &host_->app().logger();
  const auto as_backend = [](auto opened) -> Opened {
    if (!opened)
      return opened.error();
    return std::unique_ptr<hotkey::HotkeyBackend>(std::move(opened.value()));
  };
  std::vector<RouteChain::Candidate> routes;
  // Through XWayland an X11 grab sees keys only while an X11 window has the focus: in a Wayland
  // session the desktop's own services come first, and the grab is what is left.
  const bool wayland = hotkey::PortalHotkeyService::wayland_session();
  if (wayland) {
    routes.push_back(
        {{"portal", Reach::everywhere},
         [=] { return as_backend(hotkey::PortalHotkeyService::open(handler, context, logger)); }});
    // KWin serves it: the way on Plasma, whose portal cannot tell which application asks
    // unless the application runs in a scope of its own.
    routes.push_back({{"kglobalaccel", Reach::everywhere}, [=, component = kde_component()] {
                        return as_backend(hotkey::KGlobalAccelHotkeyService::open(
                            handler, component, context, logger, /*require_compositor=*/true));
                      }});
  }
  routes.push_back({{"x11", wayland ? Reach::x11_windows : Reach::everywhere},
                    [=] { return as_backend(hotkey::X11HotkeyService::open(handler, context)); }});
  return std::unique_ptr<hotkey::HotkeyBackend>(
      std::make_unique<RouteChain>(std::move(routes), *logger));
}

void GtkBackend::post(Task task) {
  auto* heap = new Task(std::move(task));
  g_main_context_invoke_full(
      main_context_ ? main_context_ : g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<Task*>(data); });
}

bool GtkBackend::on_main_thread() const {
  return main_context_ && g_main_context_is_owner(main_context_);
}

Backend::TimerId GtkBackend::start_timer(std::chrono::milliseconds delay, Task task) {
  const TimerId id = next_timer_++;
  struct Pending {
    GtkBackend* backend;
    TimerId id;
    Task task;
  };
  auto* pending = new Pending{this, id, std::move(task)};
  timers_[id] = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        p->backend->timers_.erase(p->id);
        p->task();
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<Pending*>(data); });
  return id;
}

void GtkBackend::cancel_timer(TimerId id) {
  if (auto it = timers_.find(id); it != timers_.end()) {
    g_source_remove(it->second);
    timers_.erase(it);
  }
}

void GtkBackend::run(Task ready) {
  auto* heap = new Task(std::move(ready));
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<Task*>(data); });
  gtk_main();
}

void GtkBackend::quit() {
  gtk_main_quit();
}

GtkShellWindow* GtkBackend::window_of(WebKitWebView* view) {
  return view ? static_cast<GtkShellWindow*>(g_object_get_data(G_OBJECT(view), "platform-window"))
              : nullptr;
}

}  // namespace platform::gtk

namespace platform {
Result<std::unique_ptr<Application>> build_application(Builder builder, Context context) {
  auto shell =
      make_shell(std::move(builder), std::move(context), std::make_unique<gtk::GtkBackend>());
  if (!shell)
    return shell.error();
  return std::unique_ptr<Application>(std::move(*shell));
}
}  // namespace platform
