/*
 * Runs the page commands for images, menus, trays and resources against one UiState that all four
 * registered families share. A command first has its caller's window watched, then runs here if it
 * needs GTK, or else in the model. The reply goes out first, and menu bars and trays are brought
 * up to date only if the model's revision moved. Bars, popups and watched windows are kept by
 * window label, and a window's destroy signal clears its entries. Changes made from inside a menu
 * or a dying window wait for an idle callback before anything is rebuilt.
 */
#include "platform/gtk/ui/ui_families.h"

#include <cmath>
#include <cstring>

#include "platform/core/app.h"
#include "platform/core/bridge/family.h"
#include "platform/core/coordinates.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/ui/image_loading.h"
#include "platform/gtk/ui/ui_state.h"

namespace platform::gtk {
namespace {

// Forwards to the shared state and adds only the family name, so that one UiState::handle can tell
// the four families apart.
class UiFamily final : public bridge::CommandFamily {
 public:
  UiFamily(std::shared_ptr<UiState> state, std::string name)
      : state_(std::move(state)), name_(std::move(name)) {}
  bool handle(App&, std::string_view command, const Invocation& invocation, Reply& reply) override {
    return state_->handle(name_, command, invocation, reply);
  }

 private:
  std::shared_ptr<UiState> state_;
  std::string name_;
};

// An explicit null counts as absent: {"label": null} and {} both give nullptr. The pointer leads
// into inv.args and must not outlive it.
const Json* arg(const Invocation& inv, std::string_view name) {
  auto it = inv.args.find(name);
  return it == inv.args.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

void register_ui_families(bridge::Router& router, App& app) {
  // The families own the state jointly, so it goes with the last of them. It keeps a reference to
  // app, which therefore has to outlive the families.
  auto state = std::make_shared<UiState>(app);
  for (const char* name : {"image", "menu", "tray", "resources"})
    router.add_family(name, std::make_unique<UiFamily>(state, name));
}

// ---- images

GdkPixbuf* pixbuf_from_image(const ui::Image& image) {
  // g_bytes_new copies the pixels and the pixbuf takes its own reference to the copy, so neither
  // the image nor the local reference has to stay.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  // Rows are packed without padding: an image 10 pixels wide has a stride of 40 bytes. The buffer
  // must hold width * height * 4 bytes.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

Result<ui::Image> image_from_pixbuf(GdkPixbuf* pixbuf) {
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
    return make_error("the image is not 8-bit RGB");
  // Either branch yields a reference owned here, a second one to the same pixbuf or a converted
  // copy, so the single unref below fits both and the caller's reference is left alone.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  const int width = gdk_pixbuf_get_width(rgba);
  const int height = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // A pixbuf may pad its rows, while the result has none, so each row is copied by itself. With
  // width 3 and stride 16, row 2 is read at byte 32 and written at byte 24.
  for (int y = 0; y < height; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4,
                pixels + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(width) * 4);
  g_object_unref(rgba);
  return ui::make_image(std::move(out), static_cast<uint64_t>(width),
                        static_cast<uint64_t>(height));
}

// ---- the shared state

UiState::UiState(App& app) : app_(app) {}

// The idle callback and the destroy handlers hold a bare pointer to this state; both must be gone
// before the members are, or they would call into freed memory.
UiState::~UiState() {
  if (refresh_source_)
    g_source_remove(refresh_source_);
  for (auto& [label, popup] : popups_)
    gtk_widget_destroy(popup);
  for (auto& [label, w] : watched_)
    g_signal_handler_disconnect(w.window, w.handler);
}

bool UiState::handle(std::string_view family, std::string_view command, const Invocation& inv,
                     Reply& reply) {
  // Done before the command runs, so that whatever it creates for this web view is already tied to
  // the end of its window.
  watch(inv.caller.webview_label);
  const uint64_t before = model_.revision();
  std::optional<CommandResult> result;
  if (family == "image" && command == "from_bytes") {
    result = from_bytes(inv);
  } else if (family == "image" && command == "from_path") {
    result = from_path(inv);
  } else if (family == "menu" && command == "popup") {
    result = popup(inv);
  } else if (family == "menu" && command == "set_as_window_menu") {
    std::string label = inv.caller.window_label;
    if (const Json* l = arg(inv, "label")) {
      if (!l->is_string())
        result = CommandResult(make_error(inv.command + ": \"label\" is not a string"));
      else
        label = l->get<std::string>();
    }
    // A result is already there when "label" had the wrong type; that error must not be
    // overwritten.
    if (!result)
      result = set_window_menu(inv, label);
  } else if (family == "menu" && command == "set_as_app_menu") {
    // X11 has no application-wide menu bar: the calling window gets it.
    result = set_window_menu(inv, inv.caller.window_label);
  } else if (family == "menu" && (command == "set_as_help_menu_for_nsapp" ||
                                  command == "set_as_windows_menu_for_nsapp")) {
    result = CommandResult(Json(nullptr));  // macOS only
  } else {
    result = model_.run(family, command, inv);
  }
  // An empty result means that neither the branches above nor the model know the command; nothing
  // has been replied then.
  if (!result)
    return false;
  // The page gets its answer before any widget is rebuilt. A command that leaves the revision
  // alone, such as a plain query, costs no rebuild.
  reply(std::move(*result));
  if (model_.revision() != before)
    refresh();
  return true;
}

Result<Json> UiState::from_bytes(const Invocation& inv) {
  const Json* value = arg(inv, "bytes");
  if (!value)
    return make_error(inv.command + ": \"bytes\" is missing");
  auto bytes = ui::bytes_from_json(*value, inv.command + ": \"bytes\"");
  if (!bytes)
    return bytes.error();
  // The decoder's own reason is passed on here, unlike in from_path: the page supplied these bytes
  // itself.
  auto image = decode_image(*bytes);
  if (!image)
    return make_error(inv.command + ": " + image.error().message);
  return add_image(inv, std::move(*image));
}

Result<Json> UiState::from_path(const Invocation& inv) {
  auto path = bridge::string_arg(inv, "path");
  if (!path)
    return path.error();
  // One answer for every file that cannot be used, so that a page learns nothing of files it
  // cannot read (whether they exist, what they are). The reason goes to the log only.
  auto content = read_regular_file(*path, ui::kMaxImageBytes);
  // A failed read is turned into a failed image, so that reading and decoding errors share the
  // branch below and look the same to the page.
  Result<ui::Image> image = content ? decode_image(*content) : content.error();
  if (!image) {
    app_.logger().debug("ui", inv.command + ": \"" + *path + "\": " + image.error().message);
    return make_error(inv.command + ": cannot read an image from \"" + *path + "\"");
  }
  return add_image(inv, std::move(*image));
}

Json UiState::add_image(const Invocation& inv, ui::Image image) {
  // Taken before the move, after which the image must no longer be relied on.
  const uint32_t width = image.width, height = image.height;
  const uint64_t rid = model_.add_image(inv.caller.webview_label, std::move(image));
  return Json{{"rid", rid}, {"width", width}, {"height", height}};
}

// ---- windows

Result<GtkShellWindow*> UiState::window_arg(const Invocation& inv) {
  std::string label = inv.caller.window_label;
  if (const Json* l = arg(inv, "label")) {
    if (!l->is_string())
      return make_error(inv.command + ": \"label\" is not a string");
    label = l->get<std::string>();
  }
  // The cast gives null for an unknown label and for a window of another class. A window can still
  // be found by its label after it was destroyed, hence the second test.
  auto* window = dynamic_cast<GtkShellWindow*>(app_.get_window(label));
  if (!window || window->destroyed())
    return make_error(inv.command + ": there is no window labelled \"" + label + "\"");
  return window;
}

void UiState::watch(const std::string& label) {
  // Handling a command calls this each time, so a label already watched must return here;
  // otherwise handlers would pile up on the window.
  if (label.empty() || watched_.count(label))
    return;
  auto* window = dynamic_cast<GtkShellWindow*>(app_.get_window(label));
  if (!window || window->destroyed())
    return;
  struct Data {
    UiState* state;
    std::string label;
  };
  // Owned by the signal connection: the notify function below deletes it when the handler is
  // disconnected.
  auto* data = new Data{this, label};
  gulong handler = g_signal_connect_data(
      window->gtk_window(), "destroy", G_CALLBACK(on_window_destroy), data,
      [](gpointer d, GClosure*) { delete static_cast<Data*>(d); }, GConnectFlags(0));
  watched_[label] = Watched{window->gtk_window(), handler};
}

void UiState::on_window_destroy(GtkWidget*, gpointer data) {
  // Must keep the same fields in the same order as the struct in watch(), which allocates it.
  struct Data {
    UiState* state;
    std::string label;
  };
  auto* d = static_cast<Data*>(data);
  // The handler's data goes with the disconnection: copy what is needed first.
  UiState* state = d->state;
  std::string label = d->label;
  state->window_gone(label);
}

void UiState::window_gone(const std::string& label) {
  if (auto it = watched_.find(label); it != watched_.end()) {
    // Copied because erasing ends the iterator. With the entry gone, a later window with the same
    // label can be watched anew.
    Watched w = it->second;
    watched_.erase(it);
    g_signal_handler_disconnect(w.window, w.handler);
  }
  bars_.erase(label);  // its widgets go with the window
  if (auto it = popups_.find(label); it != popups_.end()) {
    gtk_widget_destroy(it->second);
    popups_.erase(it);
  }
  // Dropping the resources may change what other bars and trays show. touch() moves the revision
  // so that refresh() does not take the bars for current, and the rebuild waits because this runs
  // inside the destroy signal.
  model_.tables().forget_webview(label);
  model_.touch();
  refresh_soon();
}

// ---- menus on screen

Result<Json> UiState::popup(const Invocation& inv) {
  // All checks come before the old popup is destroyed, so a refused command leaves it as it was.
  auto menu = model_.menu(inv, "rid");
  if (!menu)
    return menu.error();
  auto window = window_arg(inv);
  if (!window)
    return window.error();
  GtkWidget* view = GTK_WIDGET((*window)->web_view());
  GdkWindow* where = gtk_widget_get_window(view);
  // A view that was never realized has no GdkWindow, and one in a hidden window is not mapped;
  // either way there is nothing to place a menu against.
  if (!where || !gtk_widget_get_mapped(view))
    return make_error(inv.command + ": the window \"" + (*window)->label() + "\" is not shown");
  // One pixel at the toplevel's origin, which stays the anchor if no position is given and no
  // pointer is found.
  GdkRectangle rect{0, 0, 1, 1};
  if (const Json* at = arg(inv, "at")) {
    if (!at->is_object() || !at->contains("x") || !at->contains("y") || !(*at)["x"].is_number() ||
        !(*at)["y"].is_number())
      return make_error(inv.command + ": \"at\" is not a position {x, y}");
    // Relative to the web view; the menu is placed against the toplevel.
    where = gtk_widget_get_window(GTK_WIDGET((*window)->gtk_window()));
    // The view's origin within the toplevel: with only a menu bar 30 pixels high above the view,
    // dy is 30. The page's coordinates are counted from there.
    int dx = 0, dy = 0;
    gtk_widget_translate_coordinates(view, GTK_WIDGET((*window)->gtk_window()), 0, 0, &dx, &dy);
    rect.x = offset_coordinate(dx, (*at)["x"].get<double>());
    rect.y = offset_coordinate(dy, (*at)["y"].get<double>());
  } else {
    where = gtk_widget_get_window(GTK_WIDGET((*window)->gtk_window()));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(where));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer)
      gdk_window_get_device_position(where, pointer, &rect.x, &rect.y, nullptr);
  }
  const std::string label = (*window)->label();
  // One popup is kept per window, until the next one replaces it or the window goes.
  if (auto it = popups_.find(label); it != popups_.end()) {
    gtk_widget_destroy(it->second);
    popups_.erase(it);
  }
  GtkWidget* gtk_menu = gtk_menu_new();
  fill_menu(*this, GTK_MENU_SHELL(gtk_menu), **menu, inv.caller.webview_label, label, nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(gtk_menu), GTK_WIDGET((*window)->gtk_window()), nullptr);
  gtk_widget_show_all(gtk_menu);
  popups_[label] = gtk_menu;
  // A command is no input event; the menu still needs one to know which pointer to grab.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free releases the event's window, so the event needs a reference of its own.
  trigger->button.window = GDK_WINDOW(g_object_ref(where));
  trigger->button.time = GDK_CURRENT_TIME;
  // Button 3 is the secondary button, the usual one for a context menu.
  trigger->button.button = 3;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(where));
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
    gdk_event_set_device(trigger, pointer);
  gtk_menu_popup_at_rect(GTK_MENU(gtk_menu), where, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  return Json(nullptr);
}

// Sets, replaces or removes a window's bar and returns the rid of the menu it had before, or null
// if there was none.
Result<Json> UiState::set_window_menu(const Invocation& inv, std::string label) {
  auto* window = dynamic_cast<GtkShellWindow*>(app_.get_window(label));
  if (!window || window->destroyed())
    return make_error(inv.command + ": there is no window labelled \"" + label + "\"");
  // {rid: null} takes the bar away.
  const Json* rid = arg(inv, "rid");
  ui::MenuPtr menu;
  if (rid) {
    auto found = model_.menu(inv, "rid");
    if (!found)
      return found.error();
    menu = *found;
  }
  // The label may name another window than the caller's, which handle() has not watched; without
  // this its bar entry would outlive it.
  watch(label);
  GtkWindow* gtk_window = window->gtk_window();
  GtkWidget* view = GTK_WIDGET(window->web_view());
  GtkWidget* parent = gtk_widget_get_parent(view);
  Json previous = nullptr;
  auto existing = bars_.find(label);
  // Read now, because the entry is erased or given another menu below.
  if (existing != bars_.end())
    previous = existing->second.menu->rid;
  if (!menu) {
    if (existing != bars_.end()) {
      // The window lets go of the shortcuts before the bar's own reference to the group is
      // dropped.
      gtk_window_remove_accel_group(gtk_window, existing->second.accel);
      g_object_unref(existing->second.accel);
      gtk_widget_destroy(existing->second.bar);
      bars_.erase(existing);
    }
    return previous;
  }
  if (existing == bars_.end()) {
    // The window holds its web view directly; a box puts the bar above it.
    if (parent == GTK_WIDGET(gtk_window)) {
      // Removing the view drops the container's reference, which could be the last one. This one
      // keeps the web view, and so its page, alive until the box holds it.
      g_object_ref(view);
      gtk_container_remove(GTK_CONTAINER(gtk_window), view);
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_container_add(GTK_CONTAINER(gtk_window), box);
      // The box stays when the bar is taken away. A later bar then finds it as the view's parent
      // and skips this step.
      gtk_box_pack_end(GTK_BOX(box), view, TRUE, TRUE, 0);
      g_object_unref(view);
      gtk_widget_show(box);
      parent = box;
    }
    Bar bar;
    bar.bar = gtk_menu_bar_new();
    bar.accel = gtk_accel_group_new();
    gtk_window_add_accel_group(gtk_window, bar.accel);
    gtk_box_pack_start(GTK_BOX(parent), bar.bar, FALSE, FALSE, 0);
    existing = bars_.emplace(label, std::move(bar)).first;
  }
  // A bar that exists keeps its widget and accelerator group when its menu changes; only its items
  // are built again.
  existing->second.menu = menu;
  existing->second.owner = inv.caller.webview_label;
  build_bar(label, existing->second);
  return previous;
}

void UiState::build_bar(const std::string& label, Bar& bar) {
  // The list is a copy, so destroying children does not disturb the walk. g_list_free frees the
  // list alone, not the widgets.
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar.bar));
  for (GList* c = children; c; c = c->next)
    gtk_widget_destroy(GTK_WIDGET(c->data));
  g_list_free(children);
  fill_menu(*this, GTK_MENU_SHELL(bar.bar), *bar.menu, bar.owner, label, bar.accel);
  gtk_widget_show_all(bar.bar);
  // Lets refresh() skip this bar: built at revision 7 it is left alone while the model is at 7,
  // and rebuilt once a change makes it 8.
  bar.built = model_.revision();
}

void UiState::refresh() {
  for (auto& [label, bar] : bars_)
    if (bar.built != model_.revision())
      build_bar(label, bar);
  sync_trays();
}

void UiState::refresh_soon() {
  // Several changes before the loop is idle lead to a single rebuild, as one pending source serves
  // them all.
  if (refresh_source_)
    return;
  refresh_source_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* state = static_cast<UiState*>(self);
        // Cleared before the refresh, so that a change made during it can queue another one, and
        // so that the destructor does not remove a source that is ending.
        state->refresh_source_ = 0;
        state->refresh();
        return G_SOURCE_REMOVE;
      },
      this);
}

void UiState::sync_trays() {
  // The labels are copied first, so that the loop does not walk watched_ while tray code runs.
  for (const auto& label : [&] {
         std::vector<std::string> labels;
         for (auto& [l, w] : watched_)
           labels.push_back(l);
         return labels;
       }()) {
    const auto* table = model_.tables().table(label);
    if (!table)
      continue;
    for (const auto& [rid, resource] : *table) {
      // The presence is stored in the tray itself: the first pass that meets a tray makes it,
      // later passes only bring it up to date.
      if (const ui::TrayPtr* tray = std::get_if<ui::TrayPtr>(&resource)) {
        if (!(*tray)->presence)
          (*tray)->presence = make_tray_presence(*this, **tray, label);
        else
          sync_tray_presence(*(*tray)->presence);
      }
    }
  }
}

// ---- activation

void UiState::activate(const std::string& owner, const std::string& shown_in,
                       const ui::ItemPtr& item, std::optional<bool> checked) {
  // Checked here too, as a choice can also arrive over the tray's menu protocol and not from a
  // widget.
  if (!item->enabled)
    return;
  if (item->kind == ui::ItemKind::check) {
    // Without a state from the toolkit the item flips: checked true becomes false. With one, that
    // value is taken as it is, since flipping again would undo the toggle.
    item->checked = checked.value_or(!item->checked);
    model_.touch();
    refresh_soon();  // not now: the toolkit is still inside the menu being rebuilt
  }
  // Predefined items act on the window that shows the menu and send no event to the page.
  if (item->kind == ui::ItemKind::predefined) {
    auto* window = dynamic_cast<GtkShellWindow*>(app_.get_window(shown_in));
    const std::string& p = item->predefined;
    // Handled before the window test, because quitting needs no window.
    if (p == "quit") {
      app_.request_exit(0);
      return;
    }
    if (!window || window->destroyed())
      return;
    GtkWindow* w = window->gtk_window();
    WebKitWebView* view = window->web_view();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // A window not yet realized has no state and counts as neither maximized nor fullscreen, so
    // the toggles below switch the state on.
    const GdkWindowState s = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    static const std::pair<const char*, const char*> editing[] = {
        {"copy", WEBKIT_EDITING_COMMAND_COPY},   {"cut", WEBKIT_EDITING_COMMAND_CUT},
        {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select_all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
        {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO}};
    for (const auto& [name, command] : editing)
      if (p == name)
        webkit_web_view_execute_editing_command(view, command);
    if (p == "minimize")
      gtk_window_iconify(w);
    else if (p == "maximize")
      (s & GDK_WINDOW_STATE_MAXIMIZED) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
    else if (p == "fullscreen")
      (s & GDK_WINDOW_STATE_FULLSCREEN) ? gtk_window_unfullscreen(w) : gtk_window_fullscreen(w);
    else if (p == "hide")
      gtk_widget_hide(GTK_WIDGET(w));
    else if (p == "close_window")
      gtk_window_close(w);
    else if (p == "about")
      gtk_show_about_dialog(w, "program-name", g_get_application_name(), nullptr);
    return;
  }
  // The event goes to the web view that made the menu, which need not be in the window showing it.
  // "checked" is the state after the toggle above.
  Json payload = {{"id", item->id}, {"rid", item->rid}};
  if (item->kind == ui::ItemKind::check)
    payload["checked"] = item->checked;
  (void)app_.emit_to(owner, kMenuEvent, payload);
}

void UiState::emit_tray_event(const std::string& owner, const ui::Tray& tray, Json payload) {
  // Set last, so they replace any "id" or "rid" already in the payload.
  payload["id"] = tray.id;
  payload["rid"] = tray.rid;
  (void)app_.emit_to(owner, kTrayEvent, payload);
}

}  // namespace platform::gtk
