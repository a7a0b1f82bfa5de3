/*
 * Turns JSON from pages into images, menus and items registered per web view, and turns ids in
 * later commands back into those objects. Lookups read the id, search the caller's resources and
 * check the kind found. Building runs from build_menu through build_items to build_item, which
 * calls build_items again for a submenu's children. All new ids come from the one counter in
 * tables_. Nothing here moves the revision on, so a caller that changes something on screen has to
 * call touch() itself.
 */
#include "platform/core/ui/model/ui_model.h"

#include "platform/core/bridge/args.h"

namespace platform::ui {
namespace {

// Null for a non-object, a missing key and a JSON null alike, so a page may pass null for an
// optional argument. The pointer leads into `args` and is good only while that lives unchanged.
const Json* find_arg(const Json& args, std::string_view name) {
  if (!args.is_object())
    return nullptr;
  auto it = args.find(name);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

// The image becomes const once stored, so its holders can share it without one changing it under
// another.
uint64_t UiModel::add_image(const std::string& webview, Image image) {
  const uint64_t rid = tables_.next_id();
  tables_.put(webview, rid, std::make_shared<const Image>(std::move(image)));
  return rid;
}

namespace {
// T has to be one of the resource variant's alternatives, or std::get_if does not compile. `want`
// only ends the error message.
template <typename T>
Result<T> typed(ResourceTables& tables, const Invocation& inv, std::string_view arg,
                std::string_view want) {
  auto rid = bridge::Args(inv).id(arg);
  if (!rid)
    return rid.error();
  auto found = tables.find(inv.caller.webview_label, *rid);
  if (!found)
    return make_error(inv.command + ": " + found.error().message);
  if (T* value = std::get_if<T>(*found))
    return *value;
  return make_error(inv.command + ": resource " + std::to_string(*rid) + " is " +
                    std::string(resource_kind_name(**found)) + ", not " + std::string(want));
}
}  // namespace

Result<ImagePtr> UiModel::image(const Invocation& inv, std::string_view arg) {
  return typed<ImagePtr>(tables_, inv, arg, "an image");
}

// Not done with typed(), because two kinds are accepted. A submenu and its item share one id, so
// the same number gives the item through item() and the menu node through here.
Result<MenuPtr> UiModel::menu(const Invocation& inv, std::string_view arg) {
  auto rid = bridge::Args(inv).id(arg);
  if (!rid)
    return rid.error();
  auto found = tables_.find(inv.caller.webview_label, *rid);
  if (!found)
    return make_error(inv.command + ": " + found.error().message);
  if (MenuPtr* m = std::get_if<MenuPtr>(*found))
    return *m;
  // An ordinary item has a null submenu and falls through to the error.
  if (ItemPtr* i = std::get_if<ItemPtr>(*found); i && (*i)->submenu)
    return (*i)->submenu;
  return make_error(inv.command + ": resource " + std::to_string(*rid) + " is " +
                    std::string(resource_kind_name(**found)) + ", not a menu or submenu");
}

Result<ItemPtr> UiModel::item(const Invocation& inv, std::string_view arg) {
  return typed<ItemPtr>(tables_, inv, arg, "a menu item");
}

Result<TrayPtr> UiModel::tray(const Invocation& inv, std::string_view arg) {
  return typed<TrayPtr>(tables_, inv, arg, "a tray");
}

// An object with "rid" refers to an existing item and its other keys are ignored; otherwise it
// describes a new one. The item's own keys are all checked before an id is drawn, so a bad kind or
// accelerator registers nothing for it.
Result<ItemPtr> UiModel::build_item(const std::string& webview, const Json& item_json,
                                    std::string_view command) {
  const std::string where(command);
  if (!item_json.is_object())
    return make_error(where + ": a menu item is not an object");
  // An item made earlier, by its id.
  if (const Json* rid = find_arg(item_json, "rid")) {
    // The JSON library keeps signed and unsigned integers apart, and a non-negative value may be
    // held as either. -1 and 7.0 are both refused.
    if (!rid->is_number_unsigned() && !(rid->is_number_integer() && rid->get<int64_t>() >= 0))
      return make_error(where + ": an item's \"rid\" is not a non-negative integer");
    auto found = tables_.find(webview, rid->get<uint64_t>());
    if (!found)
      return make_error(where + ": " + found.error().message);
    // The same object, not a copy: a change to it shows in each menu that holds it.
    if (ItemPtr* item = std::get_if<ItemPtr>(*found))
      return *item;
    return make_error(where + ": resource " + std::to_string(rid->get<uint64_t>()) + " is " +
                      std::string(resource_kind_name(**found)) + ", not a menu item");
  }
  auto item = std::make_shared<MenuItem>();
  std::string kind_name = "normal";
  if (const Json* k = find_arg(item_json, "kind")) {
    if (!k->is_string())
      return make_error(where + ": an item's \"kind\" is not a string");
    kind_name = k->get<std::string>();
  }
  auto kind = parse_item_kind(kind_name);
  if (!kind)
    return make_error(where + ": unknown item kind \"" + kind_name +
                      "\" (normal, check, separator, submenu, icon, predefined)");
  item->kind = *kind;
  // A missing text gives an empty string, not an error, so callers test for failure first and for
  // emptiness after.
  auto text_of = [&](std::string_view name) -> Result<std::string> {
    const Json* v = find_arg(item_json, name);
    if (!v)
      return std::string();
    if (!v->is_string())
      return make_error(where + ": an item's \"" + std::string(name) + "\" is not a string");
    return v->get<std::string>();
  };
  auto id = text_of("id");
  if (!id)
    return id.error();
  auto text = text_of("text");
  if (!text)
    return text.error();
  item->text = *text;
  if (const Json* e = find_arg(item_json, "enabled")) {
    if (!e->is_boolean())
      return make_error(where + ": an item's \"enabled\" is not a boolean");
    item->enabled = e->get<bool>();
  }
  if (const Json* c = find_arg(item_json, "checked")) {
    if (!c->is_boolean())
      return make_error(where + ": an item's \"checked\" is not a boolean");
    // Refused even when false: {"kind": "normal", "checked": false} is an error. The kind must
    // therefore be settled before this point.
    if (item->kind != ItemKind::check)
      return make_error(where + ": only check items have \"checked\"");
    item->checked = c->get<bool>();
  }
  auto accel = text_of("accelerator");
  if (!accel)
    return accel.error();
  // Both spellings are kept, the page's and GTK's; one that cannot be translated fails the whole
  // item.
  if (!accel->empty()) {
    auto gtk = gtk_accelerator(*accel);
    if (!gtk)
      return make_error(where + ": " + gtk.error().message);
    item->accelerator = *accel;
    item->gtk_accelerator = *gtk;
  }
  switch (item->kind) {
    case ItemKind::icon: {
      // Optional: an icon item without "icon" is still built, with no image set.
      if (const Json* icon = find_arg(item_json, "icon")) {
        if (!icon->is_number_integer() || icon->get<int64_t>() < 0)
          return make_error(where + ": an item's \"icon\" is not an image id");
        auto found = tables_.find(webview, icon->get<uint64_t>());
        if (!found)
          return make_error(where + ": " + found.error().message);
        ImagePtr* image = std::get_if<ImagePtr>(*found);
        if (!image)
          return make_error(where + ": the icon " + std::to_string(icon->get<uint64_t>()) + " is " +
                            std::string(resource_kind_name(**found)) + ", not an image");
        item->icon = *image;
      }
      break;
    }
    case ItemKind::predefined: {
      auto name = text_of("item");
      if (!name)
        return name.error();
      auto predefined = find_predefined(*name);
      if (!predefined)
        return make_error(where + ": unknown predefined item \"" + *name + "\"");
      item->predefined = std::string(predefined->name);
      // A text given by the page wins over the predefined one.
      if (item->text.empty())
        item->text = std::string(predefined->text);
      // {"kind": "predefined", "item": "separator"} ends up the same kind as {"kind":
      // "separator"}, so later code need test only the kind.
      if (predefined->name == "separator")
        item->kind = ItemKind::separator;
      break;
    }
    case ItemKind::submenu:
      item->submenu = std::make_shared<MenuNode>();
      break;
    default:
      break;
  }
  item->rid = tables_.next_id();
  // With no "id" from the page, the item with rid 12 gets the id "12".
  item->id = id->empty() ? std::to_string(item->rid) : *id;
  // Registered before its children are built, so a child may name this very item by its rid;
  // build_items refuses that by means of `into`.
  tables_.put(webview, item->rid, item);
  if (item->submenu) {
    item->submenu->rid = item->rid;
    item->submenu->id = item->id;
    if (const Json* children = find_arg(item_json, "items")) {
      // Wrapped again because build_items looks for its list under "items".
      Json args = {{"items", *children}};
      auto built = build_items(webview, args, command, *item->submenu);
      if (!built)
        return built.error();
      item->submenu->items = std::move(*built);
    }
  }
  return item;
}

// "items" wins over "item", and having neither is an error, while an empty array gives an empty
// result. `into` is only read, for the check against cycles; placing the items is up to the
// caller.
Result<std::vector<ItemPtr>> UiModel::build_items(const std::string& webview, const Json& args,
                                                  std::string_view command, const MenuNode& into) {
  std::vector<ItemPtr> out;
  const Json* items = find_arg(args, "items");
  if (!items)
    items = find_arg(args, "item");
  if (!items)
    return make_error(std::string(command) + ": \"items\" is missing");
  // A lone description becomes a list of one.
  const Json list = items->is_array() ? *items : Json::array({*items});
  for (const Json& item_json : list) {
    auto item = build_item(webview, item_json, command);
    if (!item)
      return item.error();
    // Without this a menu could contain itself and a walk through its submenus would never end. If
    // submenu A holds B, adding A to B is refused here.
    if ((*item)->submenu && contains_menu(*(*item)->submenu, into))
      return make_error(std::string(command) + ": a submenu cannot hold itself");
    out.push_back(*item);
  }
  return out;
}

Result<MenuPtr> UiModel::build_menu(const std::string& webview, const Json& args,
                                    std::string_view command) {
  auto menu = std::make_shared<MenuNode>();
  if (const Json* id = find_arg(args, "id")) {
    if (!id->is_string())
      return make_error(std::string(command) + ": \"id\" is not a string");
    menu->id = id->get<std::string>();
  }
  // Unlike in build_items, both keys may be absent, which makes an empty menu.
  if (find_arg(args, "items") || find_arg(args, "item")) {
    auto items = build_items(webview, args, command, *menu);
    if (!items)
      return items.error();
    menu->items = std::move(*items);
  }
  // Drawn only after the items succeeded, so a failed description leaves no menu registered.
  menu->rid = tables_.next_id();
  if (menu->id.empty())
    menu->id = std::to_string(menu->rid);
  tables_.put(webview, menu->rid, menu);
  return menu;
}

// Goes the same way as a page's description, so these menus and items are ordinary resources of
// the web view with ids of their own.
MenuPtr UiModel::default_menu(const std::string& webview, std::string_view command) {
  auto p = [](std::string_view name) { return Json{{"kind", "predefined"}, {"item", name}}; };
  auto sub = [](std::string_view text, Json items) {
    return Json{{"kind", "submenu"}, {"text", text}, {"items", std::move(items)}};
  };
  Json args = {
      {"items",
       Json::array({
           sub("File", Json::array({p("close_window"), p("separator"), p("quit")})),
           sub("Edit", Json::array({p("undo"), p("redo"), p("separator"), p("cut"), p("copy"),
                                    p("paste"), p("separator"), p("select_all")})),
           sub("View", Json::array({p("fullscreen")})),
           sub("Window",
               Json::array({p("minimize"), p("maximize"), p("separator"), p("close_window")})),
       })}};
  auto menu = build_menu(webview, args, command);
  return menu ? *menu : nullptr;  // the description above is always valid
}

}  // namespace platform::ui
