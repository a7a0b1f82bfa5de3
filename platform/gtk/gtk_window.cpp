/*
 * Wraps one GTK toplevel and its web view as a window the shell can create, change, query and
 * close. The constructor builds both widgets, applies the window definition and connects the
 * signal handlers, which turn GTK events into window events for the backend's host. Requests come
 * the other way through methods that first check the widget pointers, because GTK can destroy the
 * window while this object lives on. on_destroy clears those pointers, and from then on calls
 * return an error, empty facts or nothing. Sizes and positions go to GTK in logical pixels and
 * come back multiplied by the scale factor.
 */
#include "platform/gtk/gtk_window.h"

#include "platform/gtk/x11.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/gtk/accessible_watch.h"
#include "platform/gtk/bridge_host.h"
#include "platform/gtk/capture_on_hide.h"
#include "platform/gtk/context_menu.h"
#include "platform/gtk/drops.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/monitors.h"
#include "platform/gtk/navigation_policy.h"
#include "platform/gtk/permissions.h"
#include "platform/gtk/unfocused_windows.h"

namespace platform::gtk {

namespace {
// Shared by the methods that find window_ already cleared by on_destroy, so that a late call gets
// an error naming the window instead of touching a dead widget.
Status destroyed_error(const std::string& label) {
  return make_error("window \"" + label + "\" no longer exists");
}
}  // namespace

// The order matters: the web view must exist before apply_definition() sizes it, and the policies
// and the bridge are attached before load() can be called, so the first page already runs under
// them. With `related` the new view shares that view's web process, and its first load is not
// reported to the host.
GtkShellWindow::GtkShellWindow(GtkBackend& owner, const WindowDefinition& definition,
                               WebKitWebContext* context, WebKitUserContentManager* content,
                               WebKitWebView* related)
    : NativeWindow(definition), owner_(owner), label_(definition.label) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // GTK holds its own reference to a toplevel. This one belongs to the object and keeps the
  // pointer valid until on_destroy or the destructor gives it back. The web view gets no such
  // reference: its container owns it, so web_view_ must be cleared together with window_.
  g_object_ref_sink(window_);

  // The web view is built after the hooks are in place, so that nothing it does escapes them.
  // The first property names the web process: shared with `related`, or of the context.
  const char* first = related ? "related-view" : "web-context";
  gpointer first_value = related ? static_cast<gpointer>(related) : static_cast<gpointer>(context);
  // Website policies can be given only while the view is being constructed, hence two g_object_new
  // calls: the property is named only when there is a policy object to pass.
  if (WebKitWebsitePolicies* policies = owner_.website_policies()) {
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, first, first_value,
                                             "user-content-manager", content, "website-policies",
                                             policies, nullptr));
  } else {
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, first, first_value,
                                             "user-content-manager", content, nullptr));
  }
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_enable_javascript(settings, definition.javascript);
  // Scripts cannot open windows on their own; a user's gesture is needed first.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Without a user agent in the definition the engine keeps its default one.
  if (definition.user_agent)
    webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  webkit_settings_set_enable_developer_extras(settings, definition.devtools);
  attach_context_menu_policy(web_view_);
  apply_drop_setting(web_view_, definition, owner_.site_origin());
  recovery_ = std::make_unique<PageRecovery>(*this, owner_);
  if (definition.browser_keys) {
    // The find bar above the page; closed, it takes no room.
    find_bar_ = std::make_unique<FindBar>(web_view_);
    // The bar is packed without expanding and the page with it, so the page takes all the height
    // the bar leaves. The column has to be shown explicitly, since showing a window does not show
    // its children.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), find_bar_->widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(web_view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    gtk_widget_show(column);
  } else {
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  }
  // Only the child is marked visible here. Nothing appears on screen until the window itself is
  // shown.
  gtk_widget_show(GTK_WIDGET(web_view_));

  apply_definition();

  // The handlers get a raw pointer to this object, so they must be disconnected before it goes;
  // on_destroy and the destructor both do that by matching the data pointer.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  drop_accessible_watch_on_hide(window_);
  if (definition.browser_keys) {
    returned_keys_ = std::make_unique<ReturnedKeys>(window_, web_view_);  // first of the keys
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  }
  // At "realize" the window has its GdkWindow but is not mapped yet, so the preparation is done
  // before the window manager first sees it. Realizing a hidden window triggers this as well.
  if (!definition.focusable) {
    g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                       const WindowDefinition& d = static_cast<GtkShellWindow*>(self)->definition();
                       prepare_unfocused_window(GTK_WINDOW(widget), d.always_on_top,
                                                d.visible_on_all_workspaces);
                     }),
                     this);
  }
  g_signal_connect(window_, "show", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* w = static_cast<GtkShellWindow*>(self);
                     w->owner_.host().window_shown(*w);
                   }),
                   this);

  attach_navigation_policy(*this);
  attach_permission_policy(*this, owner_.host().permission_hook());
  end_capture_on_hide(*this);
  owner_.notifications().attach(*this);
  owner_.printing().attach(*this);
  attach_bridge(*this);
  if (!related) {
    // The first page: hidden windows' pages wait for it (the shell decides).
    first_load_handler_ = g_signal_connect(
        web_view_, "load-changed",
        G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
          if (event != WEBKIT_LOAD_FINISHED)
            return;  // also sent after a failed load
          auto* w = static_cast<GtkShellWindow*>(self);
          // One report per window: the handler removes itself on the first finished load. Setting
          // the id to 0 keeps the destructor from disconnecting it a second time.
          g_signal_handler_disconnect(view, std::exchange(w->first_load_handler_, 0));
          w->owner_.host().first_page_loaded();
        }),
        this);
  }
}

// Covers two cases. If GTK destroyed the window first, on_destroy has cleared both pointers and
// only the helpers are left to release. Otherwise the helpers go first, while the widgets they
// were built on still exist, and then the window. The pending show must be cancelled because its
// callback holds a raw pointer to this object.
GtkShellWindow::~GtkShellWindow() {
  cancel_pending_show();
  if (web_view_ && first_load_handler_)
    g_signal_handler_disconnect(web_view_, first_load_handler_);
  recovery_.reset();  // while the web view still exists
  returned_keys_.reset();
  find_bar_.reset();
  if (window_) {
    // Disconnecting before the destroy keeps on_destroy from running on a half-destroyed object,
    // where it would report an event to the host and drop the reference that is released just
    // below. The host therefore gets no destroyed event on this path.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }
}

// Runs once from the constructor, before the window is shown; GTK remembers requests such as
// maximize, stick and keep-above and carries them out when the window maps. Fractional logical
// sizes are rounded to the nearest pixel, halves away from zero, so 799.5 becomes 800.
void GtkShellWindow::apply_definition() {
  const WindowDefinition& d = definition();
  gtk_window_set_title(window_, d.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(std::lround(d.inner_size.width)),
                              static_cast<int>(std::lround(d.inner_size.height)));
  // GTK reads only the fields whose hint bit is set. With just a minimum given, the zeroed maximum
  // is ignored rather than taken as a limit of 0 by 0.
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
  // Above and below exclude each other; when the definition asks for both, above wins.
  gtk_window_set_keep_below(window_, d.always_on_bottom && !d.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, d.skip_taskbar);
  // WM_HINTS input = False: the window manager never gives it the focus, clicked or shown. A
  // window that cannot take the focus says nothing about focus on map: the zero user time that
  // says "not now" makes window managers flag it as demanding attention (unfocused_windows.h).
  gtk_window_set_accept_focus(window_, d.focusable);
  gtk_window_set_focus_on_map(window_, !d.focusable || d.focus);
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

// The address is handed to recovery_ before the load starts, so it is already known when the
// load's first signals arrive. After the window is destroyed the call does nothing.
void GtkShellWindow::load(const std::string& href) {
  if (!web_view_)
    return;
  recovery_->meant(href);
  webkit_web_view_load_uri(web_view_, href.c_str());
}

// A focusable window is presented at once, which also raises it and asks for the focus. Any other
// window is shown from an idle callback, so ok here means the show was queued, and facts() can
// still report it as not visible until the main loop runs.
Status GtkShellWindow::show() {
  if (!window_)
    return destroyed_error(label_);
  if (definition().focusable) {
    gtk_window_present(window_);
    return ok_status();
  }
  // Map without raising focus: present() would ask the window manager to activate it. Showing
  // costs several round trips to the X server, which on a busy machine would hold up whatever
  // the caller does next (such as telling the page); the window maps a moment later either way.
  if (!pending_show_) {
    // At most one show is queued: repeated calls before it runs find the id set and add nothing.
    pending_show_ = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer self) -> gboolean {
          auto* w = static_cast<GtkShellWindow*>(self);
          // Cleared first, because the source ends with this call; a stale id would make
          // cancel_pending_show() remove a source that no longer exists. The window is checked
          // again since it may have been destroyed while the show was waiting.
          w->pending_show_ = 0;
          if (w->window_) {
            set_user_time_for_show(w->window_);
            gtk_widget_show(GTK_WIDGET(w->window_));
          }
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  return ok_status();
}

// Does nothing when no show is queued. The id is reset as the source is removed, so calling this
// twice is harmless and a later show() can queue again.
void GtkShellWindow::cancel_pending_show() {
  if (pending_show_)
    g_source_remove(std::exchange(pending_show_, 0));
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
  if (!definition().focusable)
    return make_error("window \"" + label_ + "\" cannot take the focus");
  // A server timestamp rather than GDK_CURRENT_TIME, so that focus-stealing prevention in the
  // window manager sees a current request.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // Asking for the server time costs a round trip to the X server. A window that is not realized
  // yet has no GdkWindow to ask through, so it falls back to GDK_CURRENT_TIME.
  guint32 now = gdk_window && GDK_IS_X11_WINDOW(gdk_window) ? gdk_x11_get_server_time(gdk_window)
                                                            : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window_, now);
  return ok_status();
}

Status GtkShellWindow::set_outer_position(LogicalPosition position) {
  if (!window_)
    return destroyed_error(label_);
  // With north-west gravity the position means the top left corner of the frame, not of the client
  // area, which matches the outer position the caller gives.
  gtk_window_set_gravity(window_, GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(window_, static_cast<int>(std::lround(position.x)),
                  static_cast<int>(std::lround(position.y)));
  return ok_status();
}

// Tells two cases apart: a destroyed window or a missing display is an error, while a display
// without a primary monitor is a success holding an empty optional.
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

// Returning FALSE lets GTK go on to destroy the window, which leads to on_destroy. The host thus
// sees close_requested first and destroyed afterwards.
gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  w->owner_.host().window_event(*w, WindowEvent{WindowEventKind::close_requested});
  return FALSE;  // the request is not vetoed
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  // The pointer moves into a local before the host is told. Calls the host makes from its event
  // handler then find the window gone, and if it deletes this object there, the destructor does
  // not release the window again. After the event `w` serves only as the value to match handlers
  // by, so no member may be read there.
  GtkWindow* window = std::exchange(w->window_, nullptr);
  w->web_view_ = nullptr;
  w->returned_keys_.reset();
  w->find_bar_.reset();
  w->owner_.host().window_event(*w, WindowEvent{WindowEventKind::destroyed});
  g_signal_handlers_disconnect_by_data(window, w);
  g_object_unref(window);
}

// Returning FALSE here and in on_focus_out lets GTK's own handling run too, which keeps track of
// whether the window is active.
gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  w->owner_.host().window_event(*w, WindowEvent{WindowEventKind::focused});
  return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  w->owner_.host().window_event(*w, WindowEvent{WindowEventKind::unfocused});
  return FALSE;
}

// One configure event carries both position and size, and can arrive with neither changed.
// Comparing with the last values reports only real changes: going from 800x600 to 900x600 at the
// same place sends resized alone, while dragging the left edge sends moved and then resized.
gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  const GdkEventConfigure& c = event->configure;
  if (c.x != w->last_x_ || c.y != w->last_y_) {
    w->last_x_ = c.x;
    w->last_y_ = c.y;
    w->owner_.host().window_event(*w, WindowEvent{WindowEventKind::moved});
  }
  if (c.width != w->last_width_ || c.height != w->last_height_) {
    w->last_width_ = c.width;
    w->last_height_ = c.height;
    w->owner_.host().window_event(*w, WindowEvent{WindowEventKind::resized});
  }
  return FALSE;
}

gboolean GtkShellWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  // Window managers drop some hints on unmap; state them again each time the window shows.
  if (w->definition().visible_on_all_workspaces)
    gtk_window_stick(w->window_);
  gtk_window_set_keep_above(w->window_, w->definition().always_on_top);
  return FALSE;
}

// Connected only for windows with browser_keys, which are the ones that have a find bar.
// on_destroy clears the web view and the find bar together, so the one check covers both. TRUE
// consumes the key; FALSE passes it on towards the page.
gboolean GtkShellWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  if (!w->web_view_)
    return FALSE;
  // The mask drops Caps Lock, Num Lock and the mouse buttons, so the exact comparisons below still
  // match while one of them is on.
  const GdkModifierType mods =
      GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
  // With Shift or Caps Lock held the key arrives as "R"; lowered to "r", it lets Ctrl+Shift+R be
  // told from Ctrl+R by the modifiers alone.
  const guint key = gdk_keyval_to_lower(event->keyval);
  const bool ctrl = mods == GDK_CONTROL_MASK;
  const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  // Handled before the page sees the key, as a browser tab does. A reload still runs the
  // page's beforeunload, which may ask the user first.
  if ((key == GDK_KEY_F5 && mods == 0) || (key == GDK_KEY_r && ctrl)) {
    webkit_web_view_reload(w->web_view_);
    return TRUE;
  }
  if ((key == GDK_KEY_F5 && ctrl) || (key == GDK_KEY_r && ctrl_shift)) {
    webkit_web_view_reload_bypass_cache(w->web_view_);
    return TRUE;
  }
  if (key == GDK_KEY_f && ctrl) {
    w->find_bar_->open();
    return TRUE;
  }
  // F3 is taken only while the find bar is open; otherwise the page gets it.
  if (key == GDK_KEY_F3 && (mods == 0 || mods == GDK_SHIFT_MASK) && w->find_bar_->is_open()) {
    if (mods == 0)
      w->find_bar_->next();
    else
      w->find_bar_->previous();
    return TRUE;
  }
  return FALSE;
}

// Never below 1, even after the window is destroyed, so callers can multiply by it without a
// check.
int GtkShellWindow::scale() const {
  return window_ ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))) : 1;
}

namespace {

// An unrealized window has no GdkWindow and gives an empty state, so the flags tested against it
// read as false.
GdkWindowState gdk_state(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
}

// Dark if either source says so: the prefer-dark setting or the theme name's ending. The name is
// lowered first, so "Adwaita-Dark" counts too. g_object_get returns a copy of the string, which
// has to be freed; g_free accepts null.
std::string theme_of(GtkWindow* window) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  if (!settings)
    return "light";
  gboolean prefers_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefers_dark, "gtk-theme-name",
               &name, nullptr);
  std::string theme = name ? name : "";
  g_free(name);
  std::transform(theme.begin(), theme.end(), theme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "Adwaita-dark", "Adwaita:dark": the desktop's dark variant.
  const bool dark = prefers_dark || theme.ends_with("-dark") || theme.ends_with(":dark");
  return dark ? "dark" : "light";
}

// Negative sizes are clamped to 0 before the conversion, as they would wrap to huge unsigned
// values. 800 by 600 at scale 2 gives 1600 by 1200.
PhysicalSize physical_size(int width, int height, int scale) {
  return {static_cast<uint32_t>(std::max(0, width) * scale),
          static_cast<uint32_t>(std::max(0, height) * scale)};
}

}  // namespace

// A destroyed window yields default-constructed facts, not an error. The values are read from GTK
// on each call, so changes made by the user or the window manager are included.
WindowFacts GtkShellWindow::facts() {
  WindowFacts f;
  if (!window_)
    return f;
  GtkWindow* gtk = window_;
  const GdkWindowState state = gdk_state(gtk);
  const int s = scale();
  const char* title = gtk_window_get_title(gtk);
  f.title = title ? title : "";
  f.theme = theme_of(gtk);
  f.scale_factor = s;
  int width = 0, height = 0;
  gtk_window_get_size(gtk, &width, &height);
  f.inner_size = physical_size(width, height, s);
  // The window manager reports the state of shown windows only; a hidden one keeps its own.
  f.always_on_top = gtk_widget_get_mapped(GTK_WIDGET(gtk)) ? (state & GDK_WINDOW_STATE_ABOVE) != 0
                                                           : definition().always_on_top;
  f.closable = gtk_window_get_deletable(gtk) != FALSE;
  f.decorated = gtk_window_get_decorated(gtk) != FALSE;
  f.enabled = gtk_widget_get_sensitive(GTK_WIDGET(gtk)) != FALSE;
  f.focused = gtk_window_is_active(gtk) != FALSE;
  f.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  f.maximized = gtk_window_is_maximized(gtk) != FALSE;
  f.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  f.resizable = gtk_window_get_resizable(gtk) != FALSE;
  // This is the widget's own flag, not whether it can be seen: a minimized window still counts as
  // visible.
  f.visible = gtk_widget_get_visible(GTK_WIDGET(gtk)) != FALSE;
  return f;
}

// Works for a hidden window as long as it has been realized, since the GdkWindow exists from then
// on. An unrealized or destroyed window is an error.
Result<WindowPlacement> GtkShellWindow::placement() {
  GdkWindow* gdk_window = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (!gdk_window)
    return make_error("window \"" + label_ + "\" is not realized");
  const int s = scale();
  WindowPlacement p;
  // The client area: the GDK window of a toplevel with server-side decorations.
  int x = 0, y = 0;
  // GDK gives root coordinates in logical pixels; an origin of (10, 40) at scale 2 is reported as
  // (20, 80).
  gdk_window_get_origin(gdk_window, &x, &y);
  p.inner_position = {x * s, y * s};
  // The window with the frame that the window manager drew around it.
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  p.outer = {{frame.x * s, frame.y * s}, physical_size(frame.width, frame.height, s)};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window))
    p.current_monitor = describe_monitor(monitor);
  return p;
}

WebviewPlacement GtkShellWindow::webview_placement() {
  WebviewPlacement p;
  if (!web_view_)
    return p;
  GtkWidget* view = GTK_WIDGET(web_view_);
  const int s = std::max(1, gtk_widget_get_scale_factor(view));
  // Where the web view sits in its window's client area.
  int x = 0, y = 0;
  // With the find bar open above the page, y is the height the bar takes up. If the coordinates
  // cannot be translated, the view is taken to start at the window's corner.
  if (!gtk_widget_translate_coordinates(view, GTK_WIDGET(window_), 0, 0, &x, &y))
    x = y = 0;
  p.position = {x * s, y * s};
  GtkAllocation allocation;
  gtk_widget_get_allocation(view, &allocation);
  // A web view that was never laid out (its window never shown) has GTK's placeholder
  // allocation; it fills its window, so the window's size is its size.
  if (!gtk_widget_get_realized(view))
    gtk_window_get_size(window_, &allocation.width, &allocation.height);
  p.size = physical_size(allocation.width, allocation.height, s);
  return p;
}

// The visitor is compiled once for each kind of change, and `if constexpr` keeps only the matching
// branch. A kind without a branch would fall through to ok_status(), so a new kind needs its
// branch added here.
Status GtkShellWindow::apply(const WindowChange& change) {
  if (!window_)
    return destroyed_error(label_);
  GtkWindow* gtk = window_;
  GtkWidget* view = GTK_WIDGET(web_view_);
  return std::visit(
      [&](const auto& c) -> Status {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, change::Close>) {
          // Acts like the close button: it raises "delete-event", so on_delete tells the host
          // before the window goes.
          gtk_window_close(gtk);
        } else if constexpr (std::is_same_v<C, change::Minimize>) {
          gtk_window_iconify(gtk);
        } else if constexpr (std::is_same_v<C, change::Maximize>) {
          if (c.maximized)
            gtk_window_maximize(gtk);
          else
            gtk_window_unmaximize(gtk);
        } else if constexpr (std::is_same_v<C, change::Title>) {
          gtk_window_set_title(gtk, c.title.c_str());
        } else if constexpr (std::is_same_v<C, change::InnerSize>) {
          gtk_window_resize(gtk, static_cast<int>(std::lround(c.size.width)),
                            static_cast<int>(std::lround(c.size.height)));
        } else if constexpr (std::is_same_v<C, change::SkipTaskbar>) {
          gtk_window_set_skip_taskbar_hint(gtk, c.skip);
        } else if constexpr (std::is_same_v<C, change::ToggleDevtools>) {
          WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
          // The inspector is a development aid; a web view without developer extras has none.
          if (!webkit_settings_get_enable_developer_extras(settings))
            return make_error("developer tools are turned off for web view \"" + label_ + "\"");
          WebKitWebInspector* inspector = webkit_web_view_get_inspector(web_view_);
          // The inspector has a web view only while it is open, which makes this the test for
          // which way to toggle.
          if (webkit_web_inspector_get_web_view(inspector))
            webkit_web_inspector_close(inspector);
          else
            webkit_web_inspector_show(inspector);
        } else if constexpr (std::is_same_v<C, change::WebviewVisible>) {
          if (c.visible)
            gtk_widget_show(view);
          else
            gtk_widget_hide(view);
        } else if constexpr (std::is_same_v<C, change::WebviewFocus>) {
          gtk_widget_grab_focus(view);
        } else if constexpr (std::is_same_v<C, change::Zoom>) {
          webkit_web_view_set_zoom_level(web_view_, c.level);
        }
        return ok_status();
      },
      change);
}

void GtkShellWindow::post_message(const PageMessage& message) {
  if (web_view_)
    send_event(web_view_, message);
}

// `done` is called at once if the window is already gone, otherwise later from the main loop when
// the engine has finished. The data manager belongs to the web context, so the data of other
// windows on that context is cleared as well.
void GtkShellWindow::clear_browsing_data(std::function<void(Status)> done) {
  if (!web_view_) {
    done(destroyed_error(label_));
    return;
  }
  WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(web_view_);
  // The callback outlives this call, so it moves to the heap and its address travels as the user
  // data. Nothing in the completion refers to this object, so the window may be destroyed before
  // the clearing ends.
  auto* pending = new std::function<void(Status)>(std::move(done));
  webkit_website_data_manager_clear(
      data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data_ptr) {
        // Takes ownership back at once, so the callback is freed on both the success and the
        // failure path.
        std::unique_ptr<std::function<void(Status)>> finish(
            static_cast<std::function<void(Status)>*>(data_ptr));
        GError* error = nullptr;
        if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                     &error)) {
          (*finish)(ok_status());
        } else {
          (*finish)(make_error(error ? error->message : "failed"));
          g_clear_error(&error);
        }
      },
      pending);
}

}  // namespace platform::gtk
