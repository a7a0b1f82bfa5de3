/*
 * Converts images between RGBA bytes and GdkPixbuf, shows popup menus and menu bars in GTK
 * windows, and runs the predefined menu commands. Methods given a window do nothing unless it is a
 * GtkShellWindow that is not yet destroyed. Popups and bars are kept by window label, which lets a
 * later call replace or refill them; window_gone has to be called when a window goes, or a new
 * window with the same label would meet the old one's widgets.
 */
#include "platform/gtk/ui/gtk_ui.h"

#include <cstring>
#include <utility>

#include "platform/core/coordinates.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/ui/image_loading.h"

namespace platform::gtk {

// ---- images

GdkPixbuf* pixbuf_from_image(const ui::Image& image) {
  // g_bytes_new copies the pixels, so the pixbuf may outlive the image. The pixbuf holds its own
  // reference to the bytes, and the caller owns the pixbuf. Rows have no padding: 10 pixels take
  // 40 bytes.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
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
  // Both branches give a reference of our own, so the one unref below fits either. FALSE means
  // that no colour is turned transparent.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  const int width = gdk_pixbuf_get_width(rgba);
  const int height = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // A pixbuf's rows may be padded, so they are copied one by one. With a width of 5 and a stride
  // of 32, row 2 is read from byte 64 and written to byte 40.
  for (int y = 0; y < height; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4,
                pixels + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(width) * 4);
  g_object_unref(rgba);
  return ui::make_image(std::move(out), static_cast<uint64_t>(width),
                        static_cast<uint64_t>(height));
}

// The gtk:: is needed: a plain decode_image would name this method and call itself without end.
Result<ui::Image> GtkUi::decode_image(std::span<const uint8_t> bytes) {
  return gtk::decode_image(bytes);
}

Result<ui::Image> GtkUi::read_image(const std::string& path) {
  auto content = read_regular_file(path, ui::kMaxImageBytes);
  if (!content)
    return content.error();
  return gtk::decode_image(*content);
}

// ---- menus on screen

GtkUi::~GtkUi() {
  for (auto& [label, popup] : popups_)
    gtk_widget_destroy(popup);
}

// Without a point the menu opens at the pointer, and without a pointer either, at the window's top
// left corner. False means that no menu was shown.
bool GtkUi::popup_menu(NativeWindow& native, const ui::MenuNode& menu,
                       std::optional<ui::MenuPoint> at, ui::ItemChosen chosen) {
  auto* window = dynamic_cast<GtkShellWindow*>(&native);
  if (!window || window->destroyed())
    return false;
  GtkWidget* view = GTK_WIDGET(window->web_view());
  GtkWidget* toplevel = GTK_WIDGET(window->gtk_window());
  // A widget has a GdkWindow only once it is realized, and the menu is placed against one.
  if (!gtk_widget_get_window(view) || !gtk_widget_get_mapped(view))
    return false;
  // The menu is placed against the toplevel.
  GdkWindow* where = gtk_widget_get_window(toplevel);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(where));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkRectangle rect{0, 0, 1, 1};
  if (at) {
    // Relative to the web view.
    int dx = 0, dy = 0;
    // The view need not start at the toplevel's corner. Below a menu bar 30 pixels high dy is 30,
    // so a point at y 20 in the page lies at 50 in the toplevel.
    gtk_widget_translate_coordinates(view, toplevel, 0, 0, &dx, &dy);
    rect.x = offset_coordinate(dx, at->x);
    rect.y = offset_coordinate(dy, at->y);
  } else if (pointer) {
    gdk_window_get_device_position(where, pointer, &rect.x, &rect.y, nullptr);
  }
  const std::string& label = window->label();
  // One popup per window: the former is destroyed before its pointer is overwritten. A menu that
  // was merely closed stays in popups_ until then.
  if (auto it = popups_.find(label); it != popups_.end()) {
    gtk_widget_destroy(it->second);
    popups_.erase(it);
  }
  GtkWidget* gtk_menu = gtk_menu_new();
  fill_menu(GTK_MENU_SHELL(gtk_menu), menu, chosen, nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(gtk_menu), toplevel, nullptr);
  gtk_widget_show_all(gtk_menu);
  popups_[label] = gtk_menu;
  // A command is no input event; the menu still needs one to know which pointer to grab.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
  trigger->button.window = GDK_WINDOW(g_object_ref(where));
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.button = 3;
  if (pointer)
    gdk_event_set_device(trigger, pointer);
  // The menu's top left corner meets that of the rectangle, so the menu opens to the right and
  // downwards if there is room.
  gtk_menu_popup_at_rect(GTK_MENU(gtk_menu), where, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  return true;
}

// A null menu removes the bar. Otherwise the bar is made on the first call, and later calls only
// replace its items.
void GtkUi::set_menu_bar(NativeWindow& native, const ui::MenuNode* menu, ui::ItemChosen chosen) {
  auto* window = dynamic_cast<GtkShellWindow*>(&native);
  if (!window || window->destroyed())
    return;
  GtkWindow* gtk_window = window->gtk_window();
  auto existing = bars_.find(window->label());
  if (!menu) {
    if (existing != bars_.end()) {
      // The window holds its own reference to the accelerator group; the second line gives up the
      // one from gtk_accel_group_new.
      gtk_window_remove_accel_group(gtk_window, existing->second.accel);
      g_object_unref(existing->second.accel);
      gtk_widget_destroy(existing->second.bar);
      bars_.erase(existing);
    }
    return;
  }
  if (existing == bars_.end()) {
    GtkWidget* view = GTK_WIDGET(window->web_view());
    // The box stays when a bar is removed, so a later bar finds it as the parent and the view is
    // not moved again.
    GtkWidget* parent = gtk_widget_get_parent(view);
    // The window holds its web view directly; a box puts the bar above it.
    if (parent == GTK_WIDGET(gtk_window)) {
      // Removing the view drops the container's reference, which may be the last; this one keeps
      // the page alive until the box holds it.
      g_object_ref(view);
      gtk_container_remove(GTK_CONTAINER(gtk_window), view);
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_container_add(GTK_CONTAINER(gtk_window), box);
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
    // On top, also where the box already holds more than the page (a find bar above it).
    gtk_box_reorder_child(GTK_BOX(parent), bar.bar, 0);
    existing = bars_.emplace(window->label(), bar).first;
  }
  GtkWidget* bar = existing->second.bar;
  // The list is a copy, so children can be destroyed while walking it. g_list_free then frees the
  // list alone.
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* c = children; c; c = c->next)
    gtk_widget_destroy(GTK_WIDGET(c->data));
  g_list_free(children);
  fill_menu(GTK_MENU_SHELL(bar), *menu, chosen, existing->second.accel);
  gtk_widget_show_all(bar);
}

void GtkUi::window_gone(const std::string& label) {
  bars_.erase(label);  // its widgets go with the window
  // A GtkMenu sits in a toplevel of its own, not among the window's children, so it is destroyed
  // here by hand.
  if (auto it = popups_.find(label); it != popups_.end()) {
    gtk_widget_destroy(it->second);
    popups_.erase(it);
  }
}

// The icon is not recorded here; it belongs to the caller through the returned pointer.
std::unique_ptr<ui::TrayIcon> GtkUi::show_tray(const ui::Tray& tray, uint64_t revision,
                                               ui::ItemChosen chosen, ui::TrayInput input) {
  return export_tray(tray, revision, std::move(chosen), std::move(input), logger_);
}

// ---- predefined items

void GtkUi::run_predefined(NativeWindow& native, std::string_view p) {
  auto* window = dynamic_cast<GtkShellWindow*>(&native);
  if (!window || window->destroyed())
    return;
  GtkWindow* w = window->gtk_window();
  WebKitWebView* view = window->web_view();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  // Before the window is realized the state counts as 0, so "maximize" and "fullscreen" then
  // switch on, not off.
  const GdkWindowState s = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  static const std::pair<const char*, const char*> editing[] = {
      {"copy", WEBKIT_EDITING_COMMAND_COPY},   {"cut", WEBKIT_EDITING_COMMAND_CUT},
      {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select_all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
      {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO}};
  for (const auto& [name, command] : editing)
    if (p == name)
      webkit_web_view_execute_editing_command(view, command);
  // Maximize and fullscreen toggle by the state read above. gtk_window_close acts like the user's
  // close button, so a delete-event handler can still refuse. Names that match nothing are
  // ignored.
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
}

}  // namespace platform::gtk
