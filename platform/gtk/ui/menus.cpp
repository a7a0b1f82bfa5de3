// Menus on screen: GTK menu widgets made from the model, rebuilt whenever the model changes.

#include "platform/gtk/ui/gtk_ui.h"

namespace platform::gtk {
namespace {

// What an item's widget needs when it is chosen; freed with the widget's signal handler.
struct Activation {
  // Each widget keeps its own copy of the callback, so it does not depend on the argument given to
  // `fill_menu` staying alive.
  ui::ItemChosen chosen;
  // Weak, so that a widget left on screen does not keep an item the model has dropped;
  // `on_activate` then finds nothing to lock and returns.
  std::weak_ptr<ui::MenuItem> item;
};

void on_activate(GtkMenuItem* widget, gpointer data) {
  auto* a = static_cast<Activation*>(data);
  // The lock holds the item for the whole call, even if the callback removes it from the model.
  ui::ItemPtr item = a->item.lock();
  if (!item)
    return;
  // Stays empty for a widget without a check mark. GTK toggles a check item before this handler
  // runs, so choosing an unchecked one reports true, the new state.
  std::optional<bool> checked;
  if (GTK_IS_CHECK_MENU_ITEM(widget))
    checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
  // A copy: the activation may rebuild the menu and with it this handler's data.
  ui::ItemChosen chosen = a->chosen;
  chosen(item, checked);
}

bool platform_action(std::string_view predefined) {
  // macOS's application menu entries have nothing to do here.
  return predefined != "services" && predefined != "hide_others" && predefined != "show_all" &&
         predefined != "bring_all_to_front";
}

GtkWidget* make_item(const ui::ItemPtr& item, const ui::ItemChosen& chosen, GtkAccelGroup* accel) {
  if (item->kind == ui::ItemKind::separator)
    return gtk_separator_menu_item_new();
  GtkWidget* widget = nullptr;
  GtkWidget* label = gtk_accel_label_new(item->text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (item->kind == ui::ItemKind::check) {
    widget = gtk_check_menu_item_new();
    // Must come before the handler is connected: changing the state emits "activate", which would
    // otherwise report a choice that nobody made.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item->checked);
  } else {
    widget = gtk_menu_item_new();
  }
  if (item->kind == ui::ItemKind::icon && item->icon) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GdkPixbuf* pixbuf = pixbuf_from_image(*item->icon);
    int size = 16;
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, size, size, GDK_INTERP_BILINEAR);
    gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(scaled));
    g_object_unref(scaled);
    g_object_unref(pixbuf);
    gtk_box_pack_end(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(widget), box);
  } else {
    gtk_container_add(GTK_CONTAINER(widget), label);
  }
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget);
  gtk_widget_set_name(widget, item->id.c_str());
  gtk_widget_set_sensitive(widget, item->enabled && (item->kind != ui::ItemKind::predefined ||
                                                     platform_action(item->predefined)));
  if (!item->gtk_accelerator.empty()) {
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    gtk_accelerator_parse(item->gtk_accelerator.c_str(), &key, &mods);
    // Text that does not parse leaves the key at 0, and the item gets no accelerator. With a group
    // the keys activate the item; without one the label only displays them.
    if (key != 0) {
      if (accel)
        gtk_widget_add_accelerator(widget, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
      else
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
    }
  }
  // A parent item returns before the handler is connected, so opening a submenu does not reach
  // `chosen`. `fill_menu` and `make_item` call each other down to the model's full depth.
  if (item->submenu) {
    GtkWidget* sub = gtk_menu_new();
    if (accel)
      gtk_menu_set_accel_group(GTK_MENU(sub), accel);
    fill_menu(GTK_MENU_SHELL(sub), *item->submenu, chosen, accel);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
    return widget;
  }
  auto* data = new Activation{chosen, item};
  g_signal_connect_data(
      widget, "activate", G_CALLBACK(on_activate), data,
      [](gpointer d, GClosure*) { delete static_cast<Activation*>(d); }, GConnectFlags(0));
  return widget;
}

}  // namespace

void fill_menu(GtkMenuShell* shell, const ui::MenuNode& menu, const ui::ItemChosen& chosen,
               GtkAccelGroup* accel) {
  for (const ui::ItemPtr& item : menu.items)
    gtk_menu_shell_append(shell, make_item(item, chosen, accel));
}

}  // namespace platform::gtk
