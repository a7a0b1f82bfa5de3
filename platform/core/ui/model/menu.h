#pragma once
// Menu trees as pages build them: items of a few kinds, submenus, and the predefined items that
// the toolkit carries out itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/core/ui/model/image.h"

namespace platform::ui {

struct MenuNode;

enum class ItemKind { normal, check, separator, submenu, icon, predefined };
// "normal", "check", ...: the kinds as pages name them.
std::string_view item_kind_name(ItemKind kind);
std::optional<ItemKind> parse_item_kind(std::string_view name);

struct MenuItem {
  uint64_t rid = 0;
  ItemKind kind = ItemKind::normal;
  std::string id;  // what activation reports
  std::string text;
  bool enabled = true;
  bool checked = false;               // check items
  std::string accelerator;            // as the page wrote it, "" for none
  std::string gtk_accelerator;        // the same for gtk_accelerator_parse, "" for none
  ImagePtr icon;                      // icon items
  std::string predefined;             // predefined items: "copy", "quit", ...
  std::shared_ptr<MenuNode> submenu;  // submenus
};
using ItemPtr = std::shared_ptr<MenuItem>;

struct MenuNode {
  uint64_t rid = 0;  // of the menu, or of the submenu item holding it
  std::string id;
  std::vector<ItemPtr> items;
};
using MenuPtr = std::shared_ptr<MenuNode>;

// The predefined items: their name and the text they show when the page gives none.
struct PredefinedItem {
  std::string_view name;
  std::string_view text;
};
std::optional<PredefinedItem> find_predefined(std::string_view name);

// True when `node` is `target` or holds it somewhere below.
bool contains_menu(const MenuNode& node, const MenuNode& target);
// The item with that id, in `menu` or its submenus; null when there is none.
ItemPtr find_item(const MenuNode& menu, std::string_view id);
// {rid, id, kind, text?, enabled?, checked?, accelerator?, item?, icon?, items?}
Json describe(const MenuItem& item);

}  // namespace platform::ui
