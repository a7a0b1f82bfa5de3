// Trays as StatusNotifierItems on the session bus, with their menu over the dbusmenu protocol.
// Each tray has a connection of its own, so that every item sits at the well-known object path
// that tray hosts look for. Without a bus or a watcher the tray still exists; it registers when
// a watcher appears.

#include <gio/gio.h>
#include <unistd.h>

#include <cstring>

#include "platform/gtk/ui/gtk_ui.h"

namespace platform::gtk {
namespace {

// Publishes a tray as two D-Bus objects, the item and its menu, and turns calls from the tray host
// into callbacks. `export_tray` opens the connection, registers both objects and then asks for the
// bus name; registration with the watcher waits until the name is held and a watcher is present.
// Reads are answered from the live model, while the fields kept here serve `update`, which
// compares them with the model and signals differences. The GDBus callbacks carry a raw pointer to
// this object, so the destructor withdraws them before the memory goes.
struct TrayPresence final : ui::TrayIcon {
  // Not owned. Property reads, menu calls and `update` all go through this pointer, so the model's
  // tray must outlive this object.
  const ui::Tray* tray = nullptr;
  ui::ItemChosen chosen;
  ui::TrayInput input;
  std::string name;  // the bus name
  // Null when no bus could be reached. The other methods test it, so a tray without a bus still
  // takes updates and simply sends nothing.
  GDBusConnection* bus = nullptr;
  // Ids returned by GDBus, where 0 means that nothing was registered; the destructor skips those.
  guint item_object = 0, menu_object = 0, own = 0, watch = 0;
  // Set by the two name callbacks, which may run in either order; `register_with_watcher` needs
  // both to be true.
  bool name_acquired = false, watcher_present = false;
  // What the bus last heard, to signal only what changed.
  std::string title, tooltip;
  bool visible = true;
  // Only compared with the model's current pointer, never dereferenced, so it may outlast the
  // image it came from.
  const ui::Image* icon = nullptr;
  uint64_t revision = 0;

  ~TrayPresence() override;
  void update(uint64_t revision) override;
  void register_with_watcher();
  void signal(const char* path, const char* iface, const char* name, GVariant* args);
};

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemIface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuIface = "com.canonical.dbusmenu";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against these signatures before `on_method` runs, which is why the
// handlers unpack their parameters without testing the types. A signature changed here needs the
// matching format string changed in its handler, and a property's type must match what `on_get`
// returns.
constexpr const char* kIntrospection = R"xml(<node>
<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/>
    <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/>
    <arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
    <arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
    <arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
    <arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
    <arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
  <signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
</interface>
</node>)xml";

// The interface descriptions are parsed once per tray: cheap, and no state outlives the trays.
GDBusNodeInfo* introspection() {
  // Returns a new reference, which `export_tray` drops after both objects are registered; each
  // registration keeps its own reference to its interface.
  return g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
}

// Builds the array of (width, height, bytes) that the pixmap properties share. A null image gives
// an empty array, which still has the declared type, so properties without a picture use the same
// function.
GVariant* pixmaps(const ui::Image* image) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  if (image) {
    // ARGB32 in network byte order.
    std::vector<uint8_t> argb(image->rgba.size());
    // Moves alpha from last to first in each pixel: the RGBA bytes 10, 20, 30, 255 become 255, 10,
    // 20, 30. The bound leaves out an incomplete pixel at the end instead of reading past it.
    for (size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
      argb[i] = image->rgba[i + 3];
      argb[i + 1] = image->rgba[i];
      argb[i + 2] = image->rgba[i + 1];
      argb[i + 3] = image->rgba[i + 2];
    }
    // The variant copies the bytes, so the local vector may go out of scope before the reply is
    // sent.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", static_cast<int>(image->width),
                          static_cast<int>(image->height), bytes);
  }
  return g_variant_builder_end(&b);
}

// Answers from the model at the moment of the read, not from the fields remembered for `update`.
// That is why a signal such as NewTitle needs no value: the host reads the property again and gets
// the current one.
GVariant* item_property(TrayPresence& p, const char* name) {
  const ui::Tray& t = *p.tray;
  std::string_view n = name;
  if (n == "Category")
    return g_variant_new_string("ApplicationStatus");
  if (n == "Id")
    return g_variant_new_string(t.id.c_str());
  if (n == "Title")
    return g_variant_new_string(t.title.c_str());
  if (n == "Status")
    return g_variant_new_string(t.visible ? "Active" : "Passive");
  if (n == "WindowId")
    return g_variant_new_int32(0);
  if (n == "IconPixmap")
    return pixmaps(t.icon.get());
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap")
    return pixmaps(nullptr);
  if (n == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), t.tooltip.c_str(), "");
  // True only if the tray also has a menu; a host must not be told to open one on a left click
  // when there is none.
  if (n == "ItemIsMenu")
    return g_variant_new_boolean(t.show_menu_on_left_click && t.menu);
  if (n == "Menu")
    return g_variant_new_object_path(kMenuPath);
  if (n == "Version")
    return g_variant_new_uint32(3);
  if (n == "TextDirection")
    return g_variant_new_string("ltr");
  if (n == "IconThemePath")
    return g_variant_new_string("");
  return g_variant_new_string("");  // the other icon names and the movie: none
}

// ---- the menu

ui::ItemPtr find_rid(const ui::MenuNode& node, uint64_t rid) {
  // Searches depth first, looking at an item before its submenu. The result shares ownership, so
  // the caller can go on using the item if the menu is changed meanwhile.
  for (const ui::ItemPtr& item : node.items) {
    if (item->rid == rid)
      return item;
    if (item->submenu)
      if (ui::ItemPtr found = find_rid(*item->submenu, rid))
        return found;
  }
  return nullptr;
}

// An empty list of names means every property in this protocol, and a null list is treated the
// same way, which `GetProperty` uses to collect them all.
bool wanted(GVariant* names, const char* name) {
  if (!names || g_variant_n_children(names) == 0)
    return true;
  for (gsize i = 0; i < g_variant_n_children(names); ++i) {
    const char* n = nullptr;
    g_variant_get_child(names, i, "&s", &n);
    if (std::strcmp(n, name) == 0)
      return true;
  }
  return false;
}

std::string menu_label(const std::string& text) {
  std::string out;  // "_" marks a mnemonic in this protocol
  for (char c : text) {
    // Doubling makes the host show a literal underscore: "save_as" is sent as "save__as".
    if (c == '_')
      out += '_';
    out += c;
  }
  return out;
}

// The result is a floating dictionary that the caller must either put into another variant or sink
// and release. A null item stands for the root of the menu, which has no model item of its own and
// reports only that it has children.
GVariant* menu_properties(const ui::MenuItem* item, GVariant* names) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  // Takes over `value` in both branches. A value that was not asked for is still floating, so it
  // is sunk first and then released.
  auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name))
      g_variant_builder_add(&b, "{sv}", name, value);
    else
      g_variant_unref(g_variant_ref_sink(value));
  };
  if (!item) {
    add("children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&b);
  }
  if (item->kind == ui::ItemKind::separator) {
    add("type", g_variant_new_string("separator"));
    return g_variant_builder_end(&b);
  }
  add("label", g_variant_new_string(menu_label(item->text).c_str()));
  add("enabled", g_variant_new_boolean(item->enabled));
  add("visible", g_variant_new_boolean(TRUE));
  if (item->kind == ui::ItemKind::check) {
    add("toggle-type", g_variant_new_string("checkmark"));
    add("toggle-state", g_variant_new_int32(item->checked ? 1 : 0));
  }
  if (item->submenu)
    add("children-display", g_variant_new_string("submenu"));
  // The name is tested here as well as in `add`, so that no PNG is encoded for a host that did not
  // ask for icons. If encoding fails the property is left out and the item keeps its label.
  if (item->kind == ui::ItemKind::icon && item->icon && wanted(names, "icon-data")) {
    GdkPixbuf* pixbuf = pixbuf_from_image(*item->icon);
    gchar* png = nullptr;
    gsize size = 0;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr)) {
      add("icon-data", g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png, size, 1));
      g_free(png);
    }
    g_object_unref(pixbuf);
  }
  return g_variant_builder_end(&b);
}

// Builds the protocol's recursive node of id, properties and children, with id 0 for the root.
// `names` is only borrowed, since the same list serves every level; the caller releases it.
GVariant* layout(const ui::MenuItem* item, const ui::MenuNode* children, int depth,
                 GVariant* names) {
  GVariantBuilder kids;
  g_variant_builder_init(&kids, G_VARIANT_TYPE("av"));
  // A negative depth stays negative and so means the whole tree, while a positive one counts down.
  // With depth 1 the direct children are listed with their properties, but they are called with 0
  // and their own child lists stay empty.
  if (children && depth != 0) {
    for (const ui::ItemPtr& child : children->items)
      g_variant_builder_add(
          &kids, "v",
          layout(child.get(), child->submenu.get(), depth < 0 ? depth : depth - 1, names));
  }
  return g_variant_new("(i@a{sv}@av)", item ? static_cast<int32_t>(item->rid) : 0,
                       menu_properties(item, names), g_variant_builder_end(&kids));
}

// Handles the calls of the menu interface. Each path must answer the invocation exactly once,
// because answering gives it up, and with it the parameters that borrowed strings point into.
void menu_call(TrayPresence& p, const char* method, GVariant* params,
               GDBusMethodInvocation* invocation) {
  std::string_view m = method;
  const ui::MenuNode* root = p.tray->menu.get();
  // Success with an empty `holder` means the root, id 0, which exists even when the tray has no
  // menu. For other ids `holder` keeps the found item alive; without a menu they are all unknown.
  auto node_of = [&](int32_t id, ui::ItemPtr& holder) -> bool {
    if (id == 0)
      return true;
    holder = root ? find_rid(*root, static_cast<uint64_t>(id)) : nullptr;
    return holder != nullptr;
  };
  if (m == "GetLayout") {
    int32_t parent = 0, depth = -1;
    GVariant* names = nullptr;
    g_variant_get(params, "(ii@as)", &parent, &depth, &names);
    ui::ItemPtr item;
    if (!node_of(parent, item)) {
      g_variant_unref(names);
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.UnknownId",
                                                 "no such menu item");
      return;
    }
    // For the root the children come from the menu itself, for an item from its submenu. Either
    // may be null, which gives a node without children.
    const ui::MenuNode* children = item ? item->submenu.get() : root;
    GVariant* l = layout(item.get(), children, depth, names);
    g_variant_unref(names);
    // The revision is the one last sent with LayoutUpdated, or the initial one, so the host can
    // tell which announcement this layout answers. Both are narrowed to 32 bits in the same way.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", static_cast<uint32_t>(p.revision), l));
    return;
  }
  if (m == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(params, "(@ai@as)", &ids, &names);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
    for (gsize i = 0; i < g_variant_n_children(ids); ++i) {
      int32_t id = 0;
      g_variant_get_child(ids, i, "i", &id);
      // Unknown ids are left out of the answer instead of failing the whole call, so one stale id
      // does not cost the host the other items.
      ui::ItemPtr item;
      if (node_of(id, item))
        g_variant_builder_add(&b, "(i@a{sv})", id, menu_properties(item.get(), names));
    }
    g_variant_unref(ids);
    g_variant_unref(names);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&b)));
    return;
  }
  if (m == "GetProperty") {
    int32_t id = 0;
    const char* name = nullptr;
    g_variant_get(params, "(i&s)", &id, &name);
    ui::ItemPtr item;
    // Collects all properties and then picks one, so a single read follows the same rules as a
    // full layout. An unknown id and a property the item lacks both end as a null `value` and get
    // the same error.
    GVariant* props = node_of(id, item) ? menu_properties(item.get(), nullptr) : nullptr;
    GVariant* value = props ? g_variant_lookup_value(props, name, nullptr) : nullptr;
    // The lookup returned a reference of its own, so `value` stays valid after the dictionary is
    // released. The dictionary is still floating and must be sunk before the unref.
    if (props)
      g_variant_unref(g_variant_ref_sink(props));
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.UnknownId",
                                                 "no such menu item or property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
    return;
  }
  // Only "clicked" on an item without a submenu counts as a choice; other kinds of event are
  // accepted and ignored. No checked state is passed, because unlike a GTK widget the host's event
  // does not carry one.
  auto event = [&](int32_t id, const char* kind) -> bool {
    ui::ItemPtr item;
    if (id == 0 || !node_of(id, item))
      return false;
    if (std::strcmp(kind, "clicked") == 0 && !item->submenu)
      p.chosen(item, std::nullopt);
    return true;
  };
  if (m == "Event") {
    int32_t id = 0;
    const char* kind = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    g_variant_get(params, "(i&s@vu)", &id, &kind, &data, &timestamp);
    g_variant_unref(data);
    // Answered first: the activation may change the menu this call walks.
    std::string k = kind;
    // Answering releases the invocation and the parameters that `kind` points into; from here on
    // only the copy `k` may be used.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    event(id, k.c_str());
    return;
  }
  if (m == "EventGroup") {
    GVariant* events = nullptr;
    g_variant_get(params, "(@a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    // The ids and kinds are copied out because the borrowed strings end with `events`, and the
    // entries are needed again after the reply.
    std::vector<std::pair<int32_t, std::string>> todo;
    for (gsize i = 0; i < g_variant_n_children(events); ++i) {
      int32_t id = 0;
      const char* kind = nullptr;
      GVariant* data = nullptr;
      guint32 timestamp = 0;
      g_variant_get_child(events, i, "(i&s@vu)", &id, &kind, &data, &timestamp);
      todo.emplace_back(id, kind);
      g_variant_unref(data);
    }
    g_variant_unref(events);
    // The unknown ids are collected before any event runs, because the reply carrying them is sent
    // first. With known items 3 and 5, events for 3, 9 and 5 are answered with the error list [9],
    // and then 3 and 5 are handled.
    for (auto& [id, kind] : todo) {
      ui::ItemPtr item;
      if (!node_of(id, item))
        g_variant_builder_add(&errors, "i", id);
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    for (auto& [id, kind] : todo)
      event(id, kind.c_str());
    return;
  }
  if (m == "AboutToShow") {
    // Nothing is filled in on opening: layouts are built from the model on request and changes are
    // announced by LayoutUpdated, so the host never has to fetch again at this point.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    return;
  }
  if (m == "AboutToShowGroup") {
    // A null builder stands for an empty array here: no menu needs an update and no id is reported
    // as wrong.
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(@ai@ai)", g_variant_new("ai", nullptr), g_variant_new("ai", nullptr)));
    return;
  }
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                             "unknown method");
}

// Turns the item's four methods into one JSON input. Scroll has a shape of its own; the other
// three share the same two coordinates and differ only in the button, with ContextMenu falling
// through to "right".
void item_call(TrayPresence& p, const char* method, GVariant* params,
               GDBusMethodInvocation* invocation) {
  std::string_view m = method;
  Json payload;
  if (m == "Scroll") {
    int32_t delta = 0;
    const char* orientation = nullptr;
    g_variant_get(params, "(i&s)", &delta, &orientation);
    payload = {{"kind", "scroll"}, {"delta", delta}, {"orientation", orientation}};
  } else {
    int32_t x = 0, y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    const char* button = m == "Activate" ? "left" : m == "SecondaryActivate" ? "middle" : "right";
    payload = {{"kind", "click"}, {"button", button}, {"position", {{"x", x}, {"y", y}}}};
  }
  // The payload is built before this reply because `orientation` points into the parameters, which
  // go with the invocation. The host then has its answer before the input callback runs.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  p.input(std::move(payload));
}

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
               const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
               gpointer data) {
  auto& p = *static_cast<TrayPresence*>(data);
  if (std::strcmp(iface, kMenuIface) == 0)
    menu_call(p, method, params, invocation);
  else
    item_call(p, method, params, invocation);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
                 const gchar* name, GError**, gpointer data) {
  auto& p = *static_cast<TrayPresence*>(data);
  // Both interfaces have a Status and an IconThemePath, but with other values or types: the item's
  // theme path is a string, the menu's an array of strings. The menu's versions must be caught
  // here, before the lookup by name alone in `item_property`.
  if (std::strcmp(iface, kMenuIface) == 0 && std::strcmp(name, "Status") == 0)
    return g_variant_new_string("normal");
  if (std::strcmp(iface, kMenuIface) == 0 && std::strcmp(name, "IconThemePath") == 0)
    return g_variant_new_strv(nullptr, 0);
  return item_property(p, name);
}

// There is no setter because the XML declares every property read-only.
const GDBusInterfaceVTable kVTable = {on_method, on_get, nullptr, {nullptr}};

bool session_bus_configured() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS"))
    return true;
  // Without an address GIO would try an X11 autolaunch; only the usual socket is worth it.
  gchar* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
  const bool exists = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return exists;
}

}  // namespace

std::unique_ptr<ui::TrayIcon> export_tray(const ui::Tray& tray, uint64_t revision,
                                          ui::ItemChosen chosen, ui::TrayInput input,
                                          const Logger& logger) {
  auto p = std::make_unique<TrayPresence>();
  p->tray = &tray;
  p->chosen = std::move(chosen);
  p->input = std::move(input);
  // The starting values are remembered so that the first `update` signals only what has changed
  // since the export.
  p->title = tray.title;
  p->tooltip = tray.tooltip;
  p->visible = tray.visible;
  p->icon = tray.icon.get();
  p->revision = revision;
  if (!session_bus_configured())
    return p;  // no bus: the tray lives in the model only
  GError* error = nullptr;
  // Only the address is looked up here; the connection is then opened separately instead of taking
  // GIO's shared one, on which a second tray could not register the same object paths. `error` can
  // serve both calls because the second runs only if the first succeeded.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address)
    p->bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  g_free(address);
  if (!p->bus) {
    logger.warn("tray",
                std::string("no session bus: ") + (error ? error->message : "unknown error"));
    if (error)
      g_error_free(error);
    return p;
  }
  // Losing the bus must not end the whole program.
  g_dbus_connection_set_exit_on_close(p->bus, FALSE);
  GDBusNodeInfo* info = introspection();
  // Both objects are registered before the name is requested and the watcher is told, so a host
  // that reacts at once finds them in place.
  p->item_object = g_dbus_connection_register_object(
      p->bus, kItemPath, g_dbus_node_info_lookup_interface(info, kItemIface), &kVTable, p.get(),
      nullptr, nullptr);
  p->menu_object = g_dbus_connection_register_object(
      p->bus, kMenuPath, g_dbus_node_info_lookup_interface(info, kMenuIface), &kVTable, p.get(),
      nullptr, nullptr);
  g_dbus_node_info_unref(info);
  // The process id and the tray's rid keep names apart between processes and between trays:
  // process 4242 with rid 7 gives "org.kde.StatusNotifierItem-4242-7".
  p->name =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(tray.rid);
  p->own = g_bus_own_name_on_connection(
      p->bus, p->name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<TrayPresence*>(data);
        self->name_acquired = true;
        self->register_with_watcher();
      },
      nullptr, p.get(), nullptr);
  // The watch lasts as long as the tray. If the watcher goes away and comes back, for example when
  // the panel restarts, the appearing callback registers the item again.
  p->watch = g_bus_watch_name_on_connection(
      p->bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<TrayPresence*>(data);
        self->watcher_present = true;
        self->register_with_watcher();
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<TrayPresence*>(data)->watcher_present = false;
      },
      p.get(), nullptr);
  return p;
}

// Each remembered value is stored before its signal goes out, so calling this again without a
// change in the model sends nothing. Text and icons are signalled without content, while the
// status and the menu revision travel with their signals.
void TrayPresence::update(uint64_t model_revision) {
  TrayPresence& p = *this;
  const ui::Tray& t = *p.tray;
  if (t.title != p.title) {
    p.title = t.title;
    p.signal(kItemPath, kItemIface, "NewTitle", nullptr);
  }
  if (t.tooltip != p.tooltip) {
    p.tooltip = t.tooltip;
    p.signal(kItemPath, kItemIface, "NewToolTip", nullptr);
  }
  // The icon is compared by address, not by pixels, which keeps the check cheap however large the
  // image is.
  if (t.icon.get() != p.icon) {
    p.icon = t.icon.get();
    p.signal(kItemPath, kItemIface, "NewIcon", nullptr);
  }
  if (t.visible != p.visible) {
    p.visible = t.visible;
    p.signal(kItemPath, kItemIface, "NewStatus",
             g_variant_new("(s)", t.visible ? "Active" : "Passive"));
  }
  if (model_revision != p.revision) {
    p.revision = model_revision;
    // Parent 0 declares the whole menu changed, so the host asks for the layout again from the
    // root.
    p.signal(kMenuPath, kMenuIface, "LayoutUpdated",
             g_variant_new("(ui)", static_cast<uint32_t>(model_revision), 0));
  }
}

void TrayPresence::register_with_watcher() {
  if (!bus || !name_acquired || !watcher_present)
    return;
  // No callback is given, so the answer and any failure are ignored; the next chance to register
  // is when the watcher appears again.
  g_dbus_connection_call(bus, kWatcher, "/StatusNotifierWatcher", kWatcher,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", name.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void TrayPresence::signal(const char* path, const char* iface, const char* signal_name,
                          GVariant* args) {
  if (bus)
    g_dbus_connection_emit_signal(bus, nullptr, path, iface, signal_name, args, nullptr);
  else if (args)
    g_variant_unref(g_variant_ref_sink(args));
}

TrayPresence::~TrayPresence() {
  // Without a bus nothing was registered, so there is nothing to withdraw.
  if (!bus)
    return;
  if (watch)
    g_bus_unwatch_name(watch);
  if (own)
    g_bus_unown_name(own);
  if (item_object)
    g_dbus_connection_unregister_object(bus, item_object);
  if (menu_object)
    g_dbus_connection_unregister_object(bus, menu_object);
  // Closing drops the bus name, which is how the host learns that the item is gone.
  g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace platform::gtk
