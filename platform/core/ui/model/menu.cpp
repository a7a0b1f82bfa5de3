/*
 * Maps item kinds and predefined items to and from their names, and walks menu trees to search or
 * describe them. The walks recurse from a menu through its items into their submenus, so they need
 * a tree without cycles. The lookups report an unknown name as an empty optional and leave the
 * error to the caller.
 */
#include "platform/core/ui/model/menu.h"

#include <array>
#include <utility>

namespace platform::ui {
namespace {

constexpr std::array<PredefinedItem, 18> kPredefined = {{
    {"separator", ""},
    {"copy", "Copy"},
    {"cut", "Cut"},
    {"paste", "Paste"},
    {"select_all", "Select All"},
    {"undo", "Undo"},
    {"redo", "Redo"},
    {"minimize", "Minimize"},
    {"maximize", "Maximize"},
    {"fullscreen", "Toggle Full Screen"},
    {"hide", "Hide"},
    {"hide_others", "Hide Others"},
    {"show_all", "Show All"},
    {"close_window", "Close Window"},
    {"quit", "Quit"},
    {"about", "About"},
    {"services", "Services"},
    {"bring_all_to_front", "Bring All to Front"},
}};

// Read in both directions, by item_kind_name and parse_item_kind, so a new kind needs one entry
// here to be both written and understood.
constexpr std::array<std::pair<std::string_view, ItemKind>, 6> kKinds = {{
    {"normal", ItemKind::normal},
    {"check", ItemKind::check},
    {"separator", ItemKind::separator},
    {"submenu", ItemKind::submenu},
    {"icon", ItemKind::icon},
    {"predefined", ItemKind::predefined},
}};

}  // namespace

std::string_view item_kind_name(ItemKind kind) {
  for (const auto& [name, k] : kKinds)
    if (k == kind)
      return name;
  // Reached only by a value that the table does not list.
  return "normal";
}

std::optional<ItemKind> parse_item_kind(std::string_view name) {
  for (const auto& [n, kind] : kKinds)
    if (n == name)
      return kind;
  return std::nullopt;
}

std::optional<PredefinedItem> find_predefined(std::string_view name) {
  for (const PredefinedItem& p : kPredefined)
    if (p.name == name)
      return p;
  return std::nullopt;
}

bool contains_menu(const MenuNode& node, const MenuNode& target) {
  // Menus are compared by address, so another menu with the same id does not count as the target.
  if (&node == &target)
    return true;
  for (const ItemPtr& item : node.items)
    if (item->submenu && contains_menu(*item->submenu, target))
      return true;
  return false;
}

// Searches depth first in menu order: an item is tested before its own submenu, and where ids
// repeat the first match wins.
ItemPtr find_item(const MenuNode& menu, std::string_view id) {
  for (const ItemPtr& item : menu.items) {
    if (item->id == id)
      return item;
    if (item->submenu)
      if (ItemPtr found = find_item(*item->submenu, id))
        return found;
  }
  return nullptr;
}

Json describe(const MenuItem& item) {
  Json d = {{"rid", item.rid}, {"id", item.id}, {"kind", item_kind_name(item.kind)}};
  if (item.kind != ItemKind::separator) {
    d["text"] = item.text;
    d["enabled"] = item.enabled;
  }
  if (item.kind == ItemKind::check)
    d["checked"] = item.checked;
  if (!item.accelerator.empty())
    d["accelerator"] = item.accelerator;
  if (item.kind == ItemKind::predefined)
    d["item"] = item.predefined;
  // An icon item without an image still gets the key, with null as its value.
  if (item.kind == ItemKind::icon)
    d["icon"] = item.icon ? Json{{"width", item.icon->width}, {"height", item.icon->height}}
                          : Json(nullptr);
  if (item.submenu) {
    // Starts as an array so that an empty submenu is described as [] and not as null.
    Json items = Json::array();
    for (const ItemPtr& child : item.submenu->items)
      items.push_back(describe(*child));
    d["items"] = std::move(items);
  }
  return d;
}

}  // namespace platform::ui
