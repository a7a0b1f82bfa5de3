#include "platform/gtk/gtk_window.h"

#include "platform/gtk/x11.h"

#include <cmath>
#include <utility>

#include "platform/gtk/context_menu.h"
#include "platform/gtk/gtk_application.h"
#include "platform/gtk/monitors.h"

namespace platform::gtk {

namespace {
Status destroyed_error(const std::string& label) {
  return make_error("window \"" + label + "\" no longer exists");
}
}  // namespace

GtkShellWindow::GtkShellWindow(GtkApplicationImpl& owner, const WindowDefinition& definition,
                               WindowHooks hooks, WebKitWebContext* context,
                               WebKitUserContentManager* content, WebKitWebView* related)
    : owner_(owner), definition_(definition), hooks_(std::move(hooks)), label_(definition.label) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(window_);

  // The web view is built after the hooks are in place, so that nothing it does escapes them.
  if (related) {
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                             "user-content-manager", content, nullptr));
  } else {
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "user-content-manager", content, nullptr));
  }
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_enable_javascript(settings, definition_.javascript);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (definition_.user_agent)
    webkit_settings_set_user_agent(settings, definition_.user_agent->c_str());
  webkit_settings_set_enable_developer_extras(settings, definition_.devtools);
  attach_context_menu_policy(web_view_);
  recovery_ = std::make_unique<PageRecovery>(*this, owner_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  gtk_widget_show(GTK_WIDGET(web_view_));

  apply_definition();

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
}

GtkShellWindow::~GtkShellWindow() {
  cancel_pending_show();
  recovery_.reset();  // while the web view still exists
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }
}

void GtkShellWindow::apply_definition() {
  const WindowDefinition& d = definition_;
  gtk_window_set_title(window_, d.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(std::lround(d.inner_size.width)),
                              static_cast<int>(std::lround(d.inner_size.height)));
  GdkGeometry geometry{};
  int hints = 0;
  if (d.min_inner_size) {
    geometry.min_width = static_cast<int>(std::lround(d.min_inner_size->width));
    geometry.min_height = static_cast<int>(std::lround(d.min_inner_size->height));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (d.max_inner_size) {
    geometry.max_width = static_cast<int>(std::lround(d.max_inner_size->width));
    geometry.max_height = static_cast<int>(std::lround(d.max_inner_size->height));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints)
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GdkWindowHints(hints));
  gtk_window_set_resizable(window_, d.resizable);
  if (!d.resizable) {
    // A fixed window is exactly its inner size.
    gtk_widget_set_size_request(GTK_WIDGET(web_view_),
                                static_cast<int>(std::lround(d.inner_size.width)),
                                static_cast<int>(std::lround(d.inner_size.height)));
  }
  gtk_window_set_deletable(window_, d.closable);
  gtk_window_set_decorated(window_, d.decorations);
  gtk_window_set_keep_above(window_, d.always_on_top);
  gtk_window_set_keep_below(window_, d.always_on_bottom && !d.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, d.skip_taskbar);
  // WM_HINTS input = False: the window manager never gives it the focus, clicked or shown.
  gtk_window_set_accept_focus(window_, d.focusable);
  gtk_window_set_focus_on_map(window_, d.focusable && d.focus);
  if (d.visible_on_all_workspaces)
    gtk_window_stick(window_);
  if (!d.focusable)
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_UTILITY);
  if (d.center)
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (d.position) {
    gtk_window_move(window_, static_cast<int>(std::lround(d.position->x)),
                    static_cast<int>(std::lround(d.position->y)));
  }
  if (d.maximized)
    gtk_window_maximize(window_);
  if (d.fullscreen)
    gtk_window_fullscreen(window_);
  if (GdkPixbuf* icon = owner_.default_icon())
    gtk_window_set_icon(window_, icon);
}

void GtkShellWindow::load(const std::string& href) {
  if (!web_view_)
    return;
  recovery_->meant(href);
  webkit_web_view_load_uri(web_view_, href.c_str());
}

Status GtkShellWindow::show() {
  if (!window_)
    return destroyed_error(label_);
  if (definition_.focusable) {
    gtk_window_present(window_);
    return ok_status();
  }
  // Map without raising focus: present() would ask the window manager to activate it. Showing
  // costs several round trips to the X server, which on a busy machine would hold up whatever
  // the caller does next (such as telling the page); the window maps a moment later either way.
  if (!pending_show_) {
    pending_show_ = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer self) -> gboolean {
          auto* w = static_cast<GtkShellWindow*>(self);
          w->pending_show_ = 0;
          if (w->window_) gtk_widget_show(GTK_WIDGET(w->window_));
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  return ok_status();
}

void GtkShellWindow::cancel_pending_show() {
  if (pending_show_) g_source_remove(std::exchange(pending_show_, 0));
}

Status GtkShellWindow::hide() {
  if (!window_)
    return destroyed_error(label_);
  cancel_pending_show();  // a later hide wins over an earlier show
  gtk_widget_hide(GTK_WIDGET(window_));
  return ok_status();
}

Status GtkShellWindow::unminimize() {
  if (!window_)
    return destroyed_error(label_);
  gtk_window_deiconify(window_);
  return ok_status();
}

Status GtkShellWindow::set_focus() {
  if (!window_)
    return destroyed_error(label_);
  if (!definition_.focusable)
    return make_error("window \"" + label_ + "\" cannot take the focus");
  // A server timestamp rather than GDK_CURRENT_TIME, so that focus-stealing prevention in the
  // window manager sees a current request.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  guint32 now = gdk_window && GDK_IS_X11_WINDOW(gdk_window) ? gdk_x11_get_server_time(gdk_window)
                                                            : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window_, now);
  return ok_status();
}

Status GtkShellWindow::set_outer_position(LogicalPosition position) {
  if (!window_)
    return destroyed_error(label_);
  gtk_window_set_gravity(window_, GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(window_, static_cast<int>(std::lround(position.x)),
                  static_cast<int>(std::lround(position.y)));
  return ok_status();
}

Result<std::optional<Monitor>> GtkShellWindow::primary_monitor() {
  if (!window_)
    return destroyed_error(label_).error();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (!display)
    return make_error("window \"" + label_ + "\" has no display");
  GdkMonitor* monitor = primary_gdk_monitor(display);
  if (!monitor)
    return std::optional<Monitor>{};
  return std::optional<Monitor>{describe_monitor(monitor)};
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  w->owner_.dispatch_window_event(*w, WindowEvent{WindowEventKind::close_requested});
  return FALSE;  // the request is not vetoed
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  GtkWindow* window = std::exchange(w->window_, nullptr);
  w->web_view_ = nullptr;
  w->owner_.dispatch_window_event(*w, WindowEvent{WindowEventKind::destroyed});
  g_signal_handlers_disconnect_by_data(window, w);
  g_object_unref(window);
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  w->owner_.dispatch_window_event(*w, WindowEvent{WindowEventKind::focused});
  return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  w->owner_.dispatch_window_event(*w, WindowEvent{WindowEventKind::unfocused});
  return FALSE;
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  const GdkEventConfigure& c = event->configure;
  if (c.x != w->last_x_ || c.y != w->last_y_) {
    w->last_x_ = c.x;
    w->last_y_ = c.y;
    w->owner_.dispatch_window_event(*w, WindowEvent{WindowEventKind::moved});
  }
  if (c.width != w->last_width_ || c.height != w->last_height_) {
    w->last_width_ = c.width;
    w->last_height_ = c.height;
    w->owner_.dispatch_window_event(*w, WindowEvent{WindowEventKind::resized});
  }
  return FALSE;
}

gboolean GtkShellWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  // Window managers drop some hints on unmap; state them again each time the window shows.
  if (w->definition_.visible_on_all_workspaces)
    gtk_window_stick(w->window_);
  gtk_window_set_keep_above(w->window_, w->definition_.always_on_top);
  return FALSE;
}

}  // namespace platform::gtk
