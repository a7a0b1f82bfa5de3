/*
 * Runs the application on GTK's main loop. Construction only stores the parts; start() then brings
 * up the display, the web context, the bridge, the plug-ins and the configured windows, in that
 * order, and run() enters the loop, does the set-up step there and ends the process. Windows are
 * owned by one list that keeps destroyed ones, so lookups skip those. Events leave through the
 * registry, which calls back into deliver() to reach a web view; emitting from a thread that does
 * not own the main context goes through post().
 */
#include "platform/gtk/gtk_application.h"

#include <unistd.h>
#include "platform/gtk/x11.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/user_dirs.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/families/families.h"
#include "platform/gtk/navigation_policy.h"
#include "platform/gtk/page_recovery.h"
#include "platform/gtk/permissions.h"
#include "platform/gtk/spelling.h"
#include "platform/gtk/ui/ui_families.h"
#include "platform/url/url.h"

namespace platform::gtk {

namespace {

// Gives the caller a reference to release, or null when there is no icon or it cannot be decoded.
// The stream borrows the encoded bytes, which is enough because decoding ends before it is
// released.
GdkPixbuf* decode_icon(const std::optional<Icon>& icon) {
  if (!icon || icon->encoded.empty())
    return nullptr;
  GInputStream* stream = g_memory_input_stream_new_from_data(
      icon->encoded.data(), static_cast<gssize>(icon->encoded.size()), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  return pixbuf;  // none: windows simply get no icon of their own
}

// Render nodes have names such as renderD128; a card node alone does not count, and a missing
// /dev/dri means none.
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
    // The build tree's directory wins when both exist. If neither does, or the link could not be
    // read, the compiled-in install directory is used without a check.
    for (const std::string& candidate : {dir, installed})
      if (g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR))
        return candidate;
  }
  return PLATFORM_WEBEXT_INSTALL_DIR;
}

}  // namespace

// The logger takes the sink out of the stored builder, which works because builder_ is declared,
// and so initialised, before logger_.
GtkApplicationImpl::GtkApplicationImpl(Builder builder, Context context)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      logger_(std::move(builder_.sink())),
      events_([this](const bridge::Delivery& delivery) { deliver(delivery); }) {}

GtkApplicationImpl::~GtkApplicationImpl() {
  // The timeout holds a plain pointer to this object, so it must not outlive it.
  if (deferred_timeout_)
    g_source_remove(deferred_timeout_);
  // The windows go first, while the icon, the content manager and the event registry they were
  // working with still exist.
  windows_.clear();
  if (default_icon_)
    g_object_unref(default_icon_);
  if (content_)
    g_object_unref(content_);
}

// Runs once, before run(). A failure returns at once and leaves the later steps undone;
// make_gtk_application then destroys the object.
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
  if (!context_.config.identifier.empty())
    gdk_set_program_class(context_.config.identifier.c_str());
  // Also marks the application as started: build_window refuses to work while this is null.
  main_context_ = g_main_context_default();
  if (!context_.config.product_name.empty())
    g_set_application_name(context_.config.product_name.c_str());

  default_icon_ = decode_icon(context_.default_window_icon);

  // Without a GPU the engine composites in software, which costs about half of the whole
  // process tree's memory and a tenth of the start-up; it then draws directly instead (pages
  // get no WebGL there). A setting of the user's own is kept.
  if (!has_gpu_render_node())
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  // Comes after the variable above, since the engine's processes inherit this process's
  // environment when they start.
  web_context_ = webkit_web_context_get_default();
  std::string extensions = web_extensions_dir();
  // Must be set before the first web process starts, because that is when extensions are looked
  // up.
  webkit_web_context_set_web_extensions_directory(web_context_, extensions.c_str());
  register_status_scheme(web_context_);
  enable_spell_checking(web_context_);

  // Stays empty when the configured address does not parse; the bridge is then built without one.
  std::optional<url::Url> frontend;
  if (auto parsed = url::Url::parse(context_.frontend_url))
    frontend = *parsed;
  bridge_ = std::make_unique<BridgeHost>(*this, context_.access, std::move(frontend));
  // A cleared frame takes its event subscriptions with it, so that later events are not sent to a
  // document that is gone.
  bridge_->on_frame_cleared = [this](const std::string& webview, uint64_t frame) {
    events_.forget_frame(webview, frame);
  };
  bridge::Router& router = bridge_->router();
  router.add_family("event", std::make_unique<bridge::EventFamily>(events_));
  register_core_families(router, *this);
  register_ui_families(router, *this);
  for (auto& registered : builder_.plugins())
    router.add_plugin(registered.name, *registered.plugin);
  if (builder_.command_handler())
    router.set_command_handler(builder_.command_handler());
  attach_download_hooks(web_context_, *this);
  attach_notification_permissions(web_context_, builder_.permissions(), context_.frontend_url);
  notifications_ = std::make_unique<DesktopNotifications>(
      context_.config.product_name, context_.config.identifier, [this](const WebviewRef& webview) {
        if (builder_.notification_click())
          builder_.notification_click()(*this, webview);
      });
  // One content manager serves all windows built here, so a script added to it applies to each of
  // them.
  content_ = webkit_user_content_manager_new();

  // A separate pass before the initialisation below: a plug-in may build a window while it
  // initialises, and that window's page should already get the scripts of all plug-ins, not just
  // of those initialised so far.
  for (auto& registered : builder_.plugins()) {
    for (const std::string& source : registered.plugin->frame_scripts()) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content_, script);
      webkit_user_script_unref(script);
    }
  }
  for (auto& registered : builder_.plugins()) {
    // The first plug-in that fails ends the start; those after it are not initialised.
    if (Status s = registered.plugin->initialize(*this); !s)
      return make_error("plugin \"" + registered.name +
                        "\" failed to initialise: " + s.error().message);
  }

  // Windows marked for automatic creation exist before set-up runs.
  for (const WindowDefinition& definition : context_.config.windows) {
    if (!definition.create)
      continue;
    if (auto built = build_window(definition, {}); !built)
      return built.error();
  }
  return ok_status();
}

void GtkApplicationImpl::run() {
  // High priority puts the set-up step ahead of ordinary events once the loop turns.
  g_idle_add_full(G_PRIORITY_HIGH, on_loop_ready, this, nullptr);
  // Set before gtk_main, so that an exit requested during set-up quits the loop instead of ending
  // the process on the spot.
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  // std::exit does not destroy objects held by callers up the stack, so the windows are closed
  // here by hand.
  windows_.clear();
  std::fflush(nullptr);
  std::exit(exit_status_);
}

// Runs once, inside the loop, so set-up can already build windows and emit events. A failed set-up
// ends the process with status 101 through _Exit, which runs no destructors or exit handlers and
// flushes nothing, hence the explicit flush.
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

// An external address is used as it stands. An application page is resolved against the front-end
// address: with a base ending in /index.html, the path "settings.html" replaces that last part. An
// empty path, or one that cannot be resolved, gives the front-end address itself.
std::string GtkApplicationImpl::resolve_content(const WindowContent& content) const {
  if (const auto* external = std::get_if<ExternalUrl>(&content))
    return external->href;
  const auto& page = std::get<AppPage>(content);
  if (page.path.empty())
    return context_.frontend_url;
  auto base = url::Url::parse(context_.frontend_url);
  if (!base)
    return context_.frontend_url;
  auto resolved = url::Url::parse(page.path, *base);
  return resolved ? resolved->href() : context_.frontend_url;
}

Result<Window*> GtkApplicationImpl::build_window(const WindowDefinition& definition,
                                                 WindowHooks hooks) {
  if (!main_context_)
    return make_error("the application is not running");
  // Destroyed windows are not found, so their label can be used again.
  if (get_window(definition.label))
    return make_error("a window labelled \"" + definition.label + "\" already exists");
  std::string href = resolve_content(definition.content);
  if (!url::Url::parse(href))
    return make_error("invalid window address \"" + href + "\"");

  // Later web views share the first one's web process: a second process would cost tens of
  // megabytes for a page that is mostly idle.
  WebKitWebView* related = nullptr;
  for (auto& w : windows_) {
    if (!w->destroyed()) {
      related = w->web_view();
      break;
    }
  }
  auto window = std::make_unique<GtkShellWindow>(*this, definition, std::move(hooks), web_context_,
                                                 content_, related);
  // The policies and the bridge are attached before any load starts, so that they cover the first
  // page too.
  attach_navigation_policy(*window, *this);
  attach_permission_policy(*window, builder_.permissions());
  notifications_->attach(*window);
  bridge_->attach(*window);
  // Waits only if the window is hidden, another one exists and the first load has not finished. A
  // visible window, a first window even when hidden, or one built later loads at once.
  if (related && !definition.visible && !first_load_finished_) {
    // A hidden window's page waits for the first page to be drawn, so that the two loads do not
    // compete while the user waits for the first; a timeout covers a first page that hangs.
    deferred_loads_.push_back({definition.label, href});
    // Shown before then (a shortcut pressed early): its page is wanted now.
    g_signal_connect(window->gtk_window(), "show", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkApplicationImpl*>(self)->run_deferred_loads();
                     }),
                     this);
    // One timeout serves all waiting pages, counted from the first of them: a page queued two
    // seconds in waits at most one more.
    if (!deferred_timeout_) {
      deferred_timeout_ = g_timeout_add(
          3000,
          [](gpointer self) -> gboolean {
            auto* app = static_cast<GtkApplicationImpl*>(self);
            // Cleared first, because run_deferred_loads would otherwise remove the very source
            // that is running, which the return value removes anyway.
            app->deferred_timeout_ = 0;
            app->run_deferred_loads();
            return G_SOURCE_REMOVE;
          },
          this);
    }
  } else {
    window->load(href);
  }
  if (!related) {
    // Connected for a window built when no other is alive. The handler disconnects itself at the
    // first finished load, so later navigations in that view do not come here.
    first_load_handler_ = g_signal_connect(
        window->web_view(), "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
          if (event != WEBKIT_LOAD_FINISHED)
            return;  // also sent after a failed load
          auto* app = static_cast<GtkApplicationImpl*>(self);
          g_signal_handler_disconnect(view, std::exchange(app->first_load_handler_, 0));
          app->first_load_finished_ = true;
          app->run_deferred_loads();
        }),
        this);
  }
  if (definition.visible) {
    gtk_widget_show(GTK_WIDGET(window->gtk_window()));
    if (definition.focus && definition.focusable)
      gtk_window_present(window->gtk_window());
  } else {
    // A hidden window still exists on the display, with its properties, ready to be shown.
    gtk_widget_realize(GTK_WIDGET(window->gtk_window()));
  }
  // Listed only now, so lookups made by handlers during the steps above do not find this window
  // yet. The list owns it; the returned pointer stays valid as the list grows, since only the
  // unique_ptr moves.
  windows_.push_back(std::move(window));
  return static_cast<Window*>(windows_.back().get());
}

Window* GtkApplicationImpl::get_window(std::string_view label) {
  for (auto& w : windows_)
    if (!w->destroyed() && w->label() == label)
      return w.get();
  return nullptr;
}

std::vector<Window*> GtkApplicationImpl::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_)
    if (!w->destroyed())
      out.push_back(w.get());
  return out;
}

Plugin* GtkApplicationImpl::plugin(std::string_view name) {
  for (auto& registered : builder_.plugins())
    if (registered.name == name)
      return registered.plugin.get();
  return nullptr;
}

// The name is checked on the calling thread, so a bad one is reported in either case. On the
// thread that owns the main context the registry's own status comes back; otherwise the work is
// posted, and success means only that the name was valid. The posted task keeps copies, because
// the caller's view and payload may be gone when it runs.
Status GtkApplicationImpl::emit(std::string_view event, const Json& payload) {
  if (Status valid = bridge::check_event_name(event); !valid)
    return valid;
  if (main_context_ && g_main_context_is_owner(main_context_))
    return events_.emit(event, payload);
  post([this, event = std::string(event), payload] { (void)events_.emit(event, payload); });
  return ok_status();
}

Status GtkApplicationImpl::emit_to(std::string_view target, std::string_view event,
                                   const Json& payload) {
  if (Status valid = bridge::check_event_name(event); !valid)
    return valid;
  if (main_context_ && g_main_context_is_owner(main_context_))
    return events_.emit_to(target, event, payload);
  post([this, target = std::string(target), event = std::string(event), payload] {
    (void)events_.emit_to(target, event, payload);
  });
  return ok_status();
}

Status GtkApplicationImpl::emit_to_or_hold(std::string_view target, std::string_view event,
                                           const Json& payload, std::chrono::milliseconds hold) {
  if (Status valid = bridge::check_event_name(event); !valid)
    return valid;
  if (main_context_ && g_main_context_is_owner(main_context_))
    return events_.emit_to_or_hold(target, event, payload, hold);
  post([this, target = std::string(target), event = std::string(event), payload, hold] {
    (void)events_.emit_to_or_hold(target, event, payload, hold);
  });
  return ok_status();
}

void GtkApplicationImpl::deliver(const bridge::Delivery& delivery) {
  for (auto& w : windows_) {
    if (w->destroyed() || w->label() != delivery.webview)
      continue;
    // The payload becomes compact JSON, and invalid UTF-8 in it is replaced instead of making dump
    // throw.
    BridgeHost::deliver(w->web_view(), delivery.frame, delivery.handler, delivery.event,
                        delivery.event_id,
                        delivery.payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

void GtkApplicationImpl::post(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  // When the calling thread already owns the context, GLib runs the task right here, before post
  // returns, so callers must not count on a delay. From another thread while the loop runs, it is
  // queued. The task is freed by the notify function in both cases.
  g_main_context_invoke_full(
      main_context_ ? main_context_ : g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Before the loop runs there is nothing to quit, so the process ends here and the call does not
// return. Otherwise the status is kept for run(), which exits with it after the loop; a second
// request before then replaces it.
void GtkApplicationImpl::request_exit(int status) {
  exit_status_ = status;
  if (!loop_running_) {
    std::fflush(nullptr);
    std::exit(status);
  }
  post([] { gtk_main_quit(); });
}

void GtkApplicationImpl::dispatch_window_event(GtkShellWindow& window, const WindowEvent& event) {
  // Subscriptions go before the listeners are told, so that an event emitted by a listener is no
  // longer sent to the closed window.
  if (event.kind == WindowEventKind::destroyed)
    events_.forget_webview(window.label());
  for (auto& listener : builder_.window_listeners())
    listener(*this, window, event);
}

// Called by whichever comes first: the first page finishing, a waiting window being shown, or the
// timeout. The queue is emptied before the loads begin, so a further call finds nothing and no
// page loads twice. Windows are looked up again by label, since one may have been destroyed while
// it waited.
void GtkApplicationImpl::run_deferred_loads() {
  if (deferred_timeout_)
    g_source_remove(std::exchange(deferred_timeout_, 0));
  for (auto& [label, href] : std::exchange(deferred_loads_, {})) {
    for (auto& w : windows_)
      if (!w->destroyed() && w->label() == label)
        w->load(href);
  }
}

// Null for a view that belongs to no living window, so callers have to check.
GtkShellWindow* GtkApplicationImpl::window_of(WebKitWebView* view) {
  for (auto& w : windows_)
    if (!w->destroyed() && w->web_view() == view)
      return w.get();
  return nullptr;
}

std::vector<Plugin*> GtkApplicationImpl::plugins_in_order() {
  std::vector<Plugin*> out;
  for (auto& registered : builder_.plugins())
    out.push_back(registered.plugin.get());
  return out;
}

Result<std::unique_ptr<Application>> make_gtk_application(Builder builder, Context context) {
  auto app = std::make_unique<GtkApplicationImpl>(std::move(builder), std::move(context));
  if (Status s = app->start(); !s)
    return s.error();
  return std::unique_ptr<Application>(std::move(app));
}

}  // namespace platform::gtk

namespace platform {
Result<std::unique_ptr<Application>> build_application(Builder builder, Context context) {
  return gtk::make_gtk_application(std::move(builder), std::move(context));
}
}  // namespace platform
