#include "platform/core/ui/model/ui_model.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/core/bridge/args.h"

namespace platform::ui {
namespace {

const Json* find_arg(const Json& args, std::string_view name) {
  if (!args.is_object())
    return nullptr;
  auto it = args.find(name);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

// A string that may be null or absent: "" then.
Result<std::string> string_or_empty(const bridge::Args& args, std::string_view name) {
  auto value = args.optional_string(name);
  if (!value)
    return value.error();
  return value->value_or("");
}

CommandResult null_result() {
  return Json(nullptr);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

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

// Where one name of a menu item kind is read from the page.
std::optional<ItemKind> parse_kind(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, ItemKind>, 6> kinds = {{
      {"normal", ItemKind::normal},
      {"check", ItemKind::check},
      {"separator", ItemKind::separator},
      {"submenu", ItemKind::submenu},
      {"icon", ItemKind::icon},
      {"predefined", ItemKind::predefined},
  }};
  for (const auto& [n, k] : kinds)
    if (n == name)
      return k;
  return std::nullopt;
}

ItemPtr find_in(const MenuNode& node, std::string_view id) {
  for (const ItemPtr& item : node.items) {
    if (item->id == id)
      return item;
    if (item->submenu)
      if (ItemPtr found = find_in(*item->submenu, id))
        return found;
  }
  return nullptr;
}

}  // namespace

// ---- images

Status check_image_size(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0)
    return make_error("an image needs a width and a height above 0");
  if (width > kMaxImageSide || height > kMaxImageSide)
    return make_error("an image may be at most " + std::to_string(kMaxImageSide) +
                      " pixels wide and high");
  if (width * height * 4 > kMaxImageBytes)
    return make_error("an image may hold at most " + std::to_string(kMaxImageBytes) + " bytes");
  return ok_status();
}

Result<Image> make_image(std::vector<uint8_t> rgba, uint64_t width, uint64_t height) {
  if (Status size = check_image_size(width, height); !size)
    return size.error();
  const uint64_t expected = width * height * 4;
  if (rgba.size() != expected)
    return make_error("a " + std::to_string(width) + "x" + std::to_string(height) +
                      " RGBA image has " + std::to_string(expected) + " bytes, not " +
                      std::to_string(rgba.size()));
  return Image{static_cast<uint32_t>(width), static_cast<uint32_t>(height), std::move(rgba)};
}

Result<std::vector<uint8_t>> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z')
      return c - 'A';
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 26;
    if (c >= '0' && c <= '9')
      return c - '0' + 52;
    if (c == '+')
      return 62;
    if (c == '/')
      return 63;
    return -1;
  };
  size_t end = text.size();
  size_t padding = 0;
  while (end > 0 && text[end - 1] == '=' && padding < 2) {
    --end;
    ++padding;
  }
  if (padding > 0 && text.size() % 4 != 0)
    return make_error("invalid base64: wrong padding");
  if (end % 4 == 1)
    return make_error("invalid base64: truncated");
  std::vector<uint8_t> out;
  out.reserve(end / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < end; ++i) {
    int v = value(text[i]);
    if (v < 0)
      return make_error("invalid base64: unexpected character at " + std::to_string(i));
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xff));
    }
  }
  // Leftover bits must be zero, so that each byte string has one encoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return make_error("invalid base64: stray bits at the end");
  return out;
}

std::string encode_base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6)
      out.push_back(kAlphabet[(n >> s) & 63]);
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t n = uint32_t{bytes[i]} << 16;
    if (rest == 2)
      n |= uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<std::vector<uint8_t>> bytes_from_json(const Json& value, std::string_view what) {
  if (value.is_string()) {
    auto decoded = decode_base64(value.get_ref<const std::string&>());
    if (!decoded)
      return make_error(std::string(what) + ": " + decoded.error().message);
    return decoded;
  }
  if (!value.is_array())
    return make_error(std::string(what) + " is neither an array of bytes nor a base64 string");
  std::vector<uint8_t> out;
  out.reserve(value.size());
  for (const Json& b : value) {
    if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255) {
      if (!(b.is_number_float() && b.get<double>() >= 0 && b.get<double>() <= 255 &&
            b.get<double>() == static_cast<double>(static_cast<int>(b.get<double>()))))
        return make_error(std::string(what) + "[" + std::to_string(out.size()) +
                          "] is not a byte (0..255)");
      out.push_back(static_cast<uint8_t>(b.get<double>()));
      continue;
    }
    out.push_back(static_cast<uint8_t>(b.get<int64_t>()));
  }
  return out;
}

// ---- menus

std::string_view item_kind_name(ItemKind kind) {
  switch (kind) {
    case ItemKind::normal:
      return "normal";
    case ItemKind::check:
      return "check";
    case ItemKind::separator:
      return "separator";
    case ItemKind::submenu:
      return "submenu";
    case ItemKind::icon:
      return "icon";
    case ItemKind::predefined:
      return "predefined";
  }
  return "normal";
}

Result<std::string> gtk_accelerator(std::string_view accelerator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // "Ctrl++" names the plus key: a "+" right after a separator is a key, not a separator.
  for (size_t i = 0; i <= accelerator.size(); ++i) {
    if (i == accelerator.size() || (accelerator[i] == '+' && i > start)) {
      parts.emplace_back(accelerator.substr(start, i - start));
      start = i + 1;
    }
  }
  auto bad = [&](std::string why) {
    return make_error("accelerator \"" + std::string(accelerator) + "\": " + why);
  };
  if (accelerator.empty() || parts.empty() || parts.back().empty())
    return bad("no key");
  std::string mods;
  auto add = [&mods](std::string_view m) {
    if (mods.find(m) == std::string::npos)
      mods += m;
  };
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = lower(parts[i]);
    if (m == "ctrl" || m == "control" || m == "cmd" || m == "command" || m == "cmdorctrl" ||
        m == "commandorcontrol" || m == "cmdorcontrol" || m == "commandorctrl")
      add("<Control>");
    else if (m == "shift")
      add("<Shift>");
    else if (m == "alt" || m == "option")
      add("<Alt>");
    else if (m == "super" || m == "meta")
      add("<Super>");
    else
      return bad("unknown modifier \"" + parts[i] + "\"");
  }
  const std::string& key = parts.back();
  const std::string k = lower(key);
  std::string name;
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    name = k;
  } else if (k.size() >= 2 && k[0] == 'f' &&
             std::all_of(k.begin() + 1, k.end(), [](char c) { return std::isdigit(c); }) &&
             k.size() <= 3 && std::stoi(k.substr(1)) >= 1 && std::stoi(k.substr(1)) <= 24) {
    name = "F" + k.substr(1);
  } else {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 32> named = {{
        {"enter", "Return"},
        {"return", "Return"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"tab", "Tab"},
        {"space", "space"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"del", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
        {"arrowup", "Up"},
        {"arrowdown", "Down"},
        {"arrowleft", "Left"},
        {"arrowright", "Right"},
        {"plus", "plus"},
        {"+", "plus"},
        {"-", "minus"},
        {"minus", "minus"},
        {"=", "equal"},
        {",", "comma"},
        {".", "period"},
        {"/", "slash"},
        {";", "semicolon"},
        {"`", "grave"},
    }};
    for (const auto& [from, to] : named)
      if (from == k)
        name = to;
    if (name.empty())
      return bad("unknown key \"" + key + "\"");
  }
  return mods + name;
}

std::optional<PredefinedItem> find_predefined(std::string_view name) {
  for (const PredefinedItem& p : kPredefined)
    if (p.name == name)
      return p;
  return std::nullopt;
}

bool contains_menu(const MenuNode& node, const MenuNode& target) {
  if (&node == &target)
    return true;
  for (const ItemPtr& item : node.items)
    if (item->submenu && contains_menu(*item->submenu, target))
      return true;
  return false;
}

// ---- resource tables

std::string_view resource_kind_name(const Resource& resource) {
  switch (resource.index()) {
    case 0:
      return "an image";
    case 1:
      return "a menu";
    case 2:
      return "a menu item";
    default:
      return "a tray";
  }
}

void ResourceTables::put(const std::string& webview, uint64_t rid, Resource resource) {
  tables_[webview][rid] = std::move(resource);
}

Result<Resource*> ResourceTables::find(std::string_view webview, uint64_t rid) {
  auto t = tables_.find(webview);
  if (t != tables_.end()) {
    auto r = t->second.find(rid);
    if (r != t->second.end())
      return &r->second;
  }
  return make_error("resource " + std::to_string(rid) + " does not exist (or was closed)");
}

Status ResourceTables::close(std::string_view webview, uint64_t rid) {
  auto found = find(webview, rid);
  if (!found)
    return found.error();
  auto t = tables_.find(webview);
  // Moved out first: what the resource's destruction does must not see a half-erased table.
  Resource doomed = std::move(t->second.at(rid));
  t->second.erase(rid);
  return ok_status();
}

void ResourceTables::forget_webview(std::string_view webview) {
  auto t = tables_.find(webview);
  if (t == tables_.end())
    return;
  auto doomed = std::move(t->second);
  tables_.erase(t);
}

const std::map<uint64_t, Resource>* ResourceTables::table(std::string_view webview) const {
  auto t = tables_.find(webview);
  return t == tables_.end() ? nullptr : &t->second;
}

// ---- the model's commands

uint64_t UiModel::add_image(const std::string& webview, Image image) {
  const uint64_t rid = tables_.next_id();
  tables_.put(webview, rid, std::make_shared<const Image>(std::move(image)));
  return rid;
}

namespace {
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

Result<MenuPtr> UiModel::menu(const Invocation& inv, std::string_view arg) {
  auto rid = bridge::Args(inv).id(arg);
  if (!rid)
    return rid.error();
  auto found = tables_.find(inv.caller.webview_label, *rid);
  if (!found)
    return make_error(inv.command + ": " + found.error().message);
  if (MenuPtr* m = std::get_if<MenuPtr>(*found))
    return *m;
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

Json UiModel::describe(const MenuItem& item) {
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
  if (item.kind == ItemKind::icon)
    d["icon"] = item.icon ? Json{{"width", item.icon->width}, {"height", item.icon->height}}
                          : Json(nullptr);
  if (item.submenu) {
    Json items = Json::array();
    for (const ItemPtr& child : item.submenu->items)
      items.push_back(describe(*child));
    d["items"] = std::move(items);
  }
  return d;
}

ItemPtr UiModel::find_item(const MenuNode& menu, std::string_view id) {
  return find_in(menu, id);
}

Result<ItemPtr> UiModel::build_item(const std::string& webview, const Json& item_json,
                                    std::string_view command) {
  const std::string where(command);
  if (!item_json.is_object())
    return make_error(where + ": a menu item is not an object");
  // An item made earlier, by its id.
  if (const Json* rid = find_arg(item_json, "rid")) {
    if (!rid->is_number_unsigned() && !(rid->is_number_integer() && rid->get<int64_t>() >= 0))
      return make_error(where + ": an item's \"rid\" is not a non-negative integer");
    auto found = tables_.find(webview, rid->get<uint64_t>());
    if (!found)
      return make_error(where + ": " + found.error().message);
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
  auto kind = parse_kind(kind_name);
  if (!kind)
    return make_error(where + ": unknown item kind \"" + kind_name +
                      "\" (normal, check, separator, submenu, icon, predefined)");
  item->kind = *kind;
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
    if (item->kind != ItemKind::check)
      return make_error(where + ": only check items have \"checked\"");
    item->checked = c->get<bool>();
  }
  auto accel = text_of("accelerator");
  if (!accel)
    return accel.error();
  if (!accel->empty()) {
    auto gtk = gtk_accelerator(*accel);
    if (!gtk)
      return make_error(where + ": " + gtk.error().message);
    item->accelerator = *accel;
    item->gtk_accelerator = *gtk;
  }
  switch (item->kind) {
    case ItemKind::icon: {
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
      if (item->text.empty())
        item->text = std::string(predefined->text);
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
  item->id = id->empty() ? std::to_string(item->rid) : *id;
  tables_.put(webview, item->rid, item);
  if (item->submenu) {
    item->submenu->rid = item->rid;
    item->submenu->id = item->id;
    if (const Json* children = find_arg(item_json, "items")) {
      Json args = {{"items", *children}};
      auto built = build_items(webview, args, command, *item->submenu);
      if (!built)
        return built.error();
      item->submenu->items = std::move(*built);
    }
  }
  return item;
}

Result<std::vector<ItemPtr>> UiModel::build_items(const std::string& webview, const Json& args,
                                                  std::string_view command, const MenuNode& into) {
  std::vector<ItemPtr> out;
  const Json* items = find_arg(args, "items");
  if (!items)
    items = find_arg(args, "item");
  if (!items)
    return make_error(std::string(command) + ": \"items\" is missing");
  const Json list = items->is_array() ? *items : Json::array({*items});
  for (const Json& item_json : list) {
    auto item = build_item(webview, item_json, command);
    if (!item)
      return item.error();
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
  if (find_arg(args, "items") || find_arg(args, "item")) {
    auto items = build_items(webview, args, command, *menu);
    if (!items)
      return items.error();
    menu->items = std::move(*items);
  }
  menu->rid = tables_.next_id();
  if (menu->id.empty())
    menu->id = std::to_string(menu->rid);
  tables_.put(webview, menu->rid, menu);
  return menu;
}

MenuPtr UiModel::default_menu(const std::string& webview) {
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
  auto menu = build_menu(webview, args, "plugin:menu|create_default");
  return menu ? *menu : nullptr;  // the description above is always valid
}

std::optional<CommandResult> UiModel::run(std::string_view family, std::string_view command,
                                          const Invocation& inv) {
  if (family == "resources") {
    if (command != "close")
      return std::nullopt;
    auto rid = bridge::Args(inv).id("rid");
    if (!rid)
      return CommandResult(rid.error());
    if (Status s = tables_.close(inv.caller.webview_label, *rid); !s)
      return CommandResult(make_error(inv.command + ": " + s.error().message));
    ++revision_;
    return null_result();
  }
  if (family == "image")
    return image_command(command, inv);
  if (family == "menu")
    return menu_command(command, inv);
  if (family == "tray")
    return tray_command(command, inv);
  return std::nullopt;
}

std::optional<CommandResult> UiModel::image_command(std::string_view command,
                                                    const Invocation& inv) {
  const bridge::Args args(inv);
  if (command == "new") {
    const Json* rgba = args.find("rgba");
    if (!rgba)
      return CommandResult(args.arg_error("rgba", "is missing"));
    auto bytes = bytes_from_json(*rgba, inv.command + ": \"rgba\"");
    if (!bytes)
      return CommandResult(bytes.error());
    auto width = args.id("width");
    if (!width)
      return CommandResult(width.error());
    auto height = args.id("height");
    if (!height)
      return CommandResult(height.error());
    auto image = make_image(std::move(*bytes), *width, *height);
    if (!image)
      return CommandResult(make_error(inv.command + ": " + image.error().message));
    const uint64_t rid = add_image(inv.caller.webview_label, std::move(*image));
    return CommandResult(Json{{"rid", rid}, {"width", *width}, {"height", *height}});
  }
  if (command == "rgba" || command == "size") {
    auto image = this->image(inv, "rid");
    if (!image)
      return CommandResult(image.error());
    if (command == "size")
      return CommandResult(Json{{"width", (*image)->width}, {"height", (*image)->height}});
    const Json* encoding = args.find("encoding");
    if (encoding && *encoding == "base64")
      return CommandResult(Json(encode_base64((*image)->rgba)));
    return CommandResult(Json((*image)->rgba));
  }
  return std::nullopt;
}

std::optional<CommandResult> UiModel::menu_command(std::string_view command,
                                                   const Invocation& inv) {
  const bridge::Args args(inv);
  const std::string& webview = inv.caller.webview_label;
  auto changed = [this](CommandResult r) {
    if (r.ok())
      ++revision_;
    return std::optional<CommandResult>(std::move(r));
  };
  if (command == "new") {
    auto menu = build_menu(webview, inv.args, inv.command);
    if (!menu)
      return CommandResult(menu.error());
    return CommandResult(Json{{"rid", (*menu)->rid}, {"id", (*menu)->id}});
  }
  if (command == "create_default") {
    MenuPtr menu = default_menu(webview);
    return CommandResult(Json{{"rid", menu->rid}, {"id", menu->id}});
  }
  if (command == "append" || command == "prepend" || command == "insert") {
    auto menu = this->menu(inv, "rid");
    if (!menu)
      return CommandResult(menu.error());
    size_t at = command == "prepend" ? 0 : (*menu)->items.size();
    if (command == "insert") {
      auto position = args.id("position");
      if (!position)
        return CommandResult(position.error());
      if (*position > (*menu)->items.size())
        return CommandResult(args.arg_error(
            "position",
            "is past the end (the menu has " + std::to_string((*menu)->items.size()) + " items)"));
      at = static_cast<size_t>(*position);
    }
    auto items = build_items(webview, inv.args, inv.command, **menu);
    if (!items)
      return CommandResult(items.error());
    auto& list = (*menu)->items;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), items->begin(), items->end());
    Json rids = Json::array();
    for (const ItemPtr& item : *items)
      rids.push_back(item->rid);
    return changed(Json(std::move(rids)));
  }
  if (command == "remove") {
    auto menu = this->menu(inv, "rid");
    if (!menu)
      return CommandResult(menu.error());
    auto rid = args.id("item");
    if (!rid)
      return CommandResult(rid.error());
    auto& list = (*menu)->items;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const ItemPtr& item) { return item->rid == *rid; });
    if (it == list.end())
      return CommandResult(make_error(inv.command + ": item " + std::to_string(*rid) +
                                      " is not in menu " + std::to_string((*menu)->rid)));
    list.erase(it);
    return changed(null_result());
  }
  if (command == "remove_at") {
    auto menu = this->menu(inv, "rid");
    if (!menu)
      return CommandResult(menu.error());
    auto position = args.id("position");
    if (!position)
      return CommandResult(position.error());
    auto& list = (*menu)->items;
    if (*position >= list.size())
      return CommandResult(Json(nullptr));
    ItemPtr removed = list[static_cast<size_t>(*position)];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*position));
    return changed(describe(*removed));
  }
  if (command == "items") {
    auto menu = this->menu(inv, "rid");
    if (!menu)
      return CommandResult(menu.error());
    Json out = Json::array();
    for (const ItemPtr& item : (*menu)->items)
      out.push_back(describe(*item));
    return CommandResult(std::move(out));
  }
  if (command == "get") {
    auto menu = this->menu(inv, "rid");
    if (!menu)
      return CommandResult(menu.error());
    auto id = args.string("id");
    if (!id)
      return CommandResult(id.error());
    ItemPtr item = find_in(**menu, *id);
    return CommandResult(item ? describe(*item) : Json(nullptr));
  }
  // The commands on one item.
  static constexpr std::array<std::string_view, 8> item_commands = {
      "text",       "set_text",    "is_enabled",      "set_enabled",
      "is_checked", "set_checked", "set_accelerator", "set_icon"};
  if (std::find(item_commands.begin(), item_commands.end(), command) == item_commands.end())
    return std::nullopt;
  auto found = item(inv, "rid");
  if (!found)
    return CommandResult(found.error());
  MenuItem& it = **found;
  if (command == "text")
    return CommandResult(Json(it.text));
  if (command == "is_enabled")
    return CommandResult(Json(it.enabled));
  if (command == "is_checked") {
    if (it.kind != ItemKind::check)
      return CommandResult(
          make_error(inv.command + ": item " + std::to_string(it.rid) + " is not a check item"));
    return CommandResult(Json(it.checked));
  }
  if (command == "set_text") {
    auto text = args.string("text");
    if (!text)
      return CommandResult(text.error());
    it.text = *text;
    return changed(null_result());
  }
  if (command == "set_enabled") {
    auto enabled = args.boolean("enabled");
    if (!enabled)
      return CommandResult(enabled.error());
    it.enabled = *enabled;
    return changed(null_result());
  }
  if (command == "set_checked") {
    if (it.kind != ItemKind::check)
      return CommandResult(
          make_error(inv.command + ": item " + std::to_string(it.rid) + " is not a check item"));
    auto checked = args.boolean("checked");
    if (!checked)
      return CommandResult(checked.error());
    it.checked = *checked;
    return changed(null_result());
  }
  if (command == "set_accelerator") {
    auto accel = string_or_empty(args, "accelerator");
    if (!accel)
      return CommandResult(accel.error());
    if (accel->empty()) {
      it.accelerator.clear();
      it.gtk_accelerator.clear();
      return changed(null_result());
    }
    auto gtk = gtk_accelerator(*accel);
    if (!gtk)
      return CommandResult(make_error(inv.command + ": " + gtk.error().message));
    it.accelerator = *accel;
    it.gtk_accelerator = *gtk;
    return changed(null_result());
  }
  // set_icon
  if (it.kind != ItemKind::icon)
    return CommandResult(
        make_error(inv.command + ": item " + std::to_string(it.rid) + " is not an icon item"));
  if (!args.find("icon")) {
    it.icon = nullptr;
    return changed(null_result());
  }
  auto image = this->image(inv, "icon");
  if (!image)
    return CommandResult(image.error());
  it.icon = *image;
  return changed(null_result());
}

std::optional<CommandResult> UiModel::tray_command(std::string_view command,
                                                   const Invocation& inv) {
  const bridge::Args args(inv);
  const std::string& webview = inv.caller.webview_label;
  auto changed = [this](CommandResult r) {
    if (r.ok())
      ++revision_;
    return std::optional<CommandResult>(std::move(r));
  };
  auto find_by_id = [&](std::string_view id) -> TrayPtr {
    if (const auto* table = tables_.table(webview))
      for (const auto& [rid, resource] : *table)
        if (const TrayPtr* t = std::get_if<TrayPtr>(&resource); t && (*t)->id == id)
          return *t;
    return nullptr;
  };
  if (command == "new") {
    auto tray = std::make_shared<Tray>();
    auto id = string_or_empty(args, "id");
    if (!id)
      return CommandResult(id.error());
    if (!id->empty() && find_by_id(*id))
      return CommandResult(
          make_error(inv.command + ": a tray with the id \"" + *id + "\" exists already"));
    for (auto [name, field] : {std::pair{"title", &tray->title},
                               {"tooltip", &tray->tooltip},
                               {"temp_dir_path", &tray->temp_dir}}) {
      auto value = string_or_empty(args, name);
      if (!value)
        return CommandResult(value.error());
      *field = *value;
    }
    for (auto [name, field] : {std::pair{"visible", &tray->visible},
                               {"show_menu_on_left_click", &tray->show_menu_on_left_click},
                               {"icon_as_template", &tray->icon_as_template}}) {
      if (args.find(name)) {
        auto value = args.boolean(name);
        if (!value)
          return CommandResult(value.error());
        *field = *value;
      }
    }
    if (args.find("icon")) {
      auto image = this->image(inv, "icon");
      if (!image)
        return CommandResult(image.error());
      tray->icon = *image;
    }
    if (args.find("menu")) {
      auto menu = this->menu(inv, "menu");
      if (!menu)
        return CommandResult(menu.error());
      tray->menu = *menu;
    }
    tray->rid = tables_.next_id();
    tray->id = id->empty() ? "tray-" + std::to_string(tray->rid) : *id;
    tables_.put(webview, tray->rid, tray);
    return changed(Json{{"rid", tray->rid}, {"id", tray->id}});
  }
  if (command == "get_by_id" || command == "remove_by_id") {
    auto id = args.string("id");
    if (!id)
      return CommandResult(id.error());
    TrayPtr tray = find_by_id(*id);
    if (command == "get_by_id")
      return CommandResult(tray ? Json(tray->rid) : Json(nullptr));
    if (!tray)
      return CommandResult(make_error(inv.command + ": no tray has the id \"" + *id + "\""));
    (void)tables_.close(webview, tray->rid);
    return changed(null_result());
  }
  static constexpr std::array<std::string_view, 9> setters = {"set_icon",
                                                              "set_icon_as_template",
                                                              "set_icon_with_as_template",
                                                              "set_menu",
                                                              "set_show_menu_on_left_click",
                                                              "set_temp_dir_path",
                                                              "set_title",
                                                              "set_tooltip",
                                                              "set_visible"};
  if (std::find(setters.begin(), setters.end(), command) == setters.end())
    return std::nullopt;
  auto found = tray(inv, "rid");
  if (!found)
    return CommandResult(found.error());
  Tray& t = **found;
  if (command == "set_title" || command == "set_tooltip" || command == "set_temp_dir_path") {
    const char* name = command == "set_title"     ? "title"
                       : command == "set_tooltip" ? "tooltip"
                                                  : "path";
    auto value = string_or_empty(args, name);
    if (!value)
      return CommandResult(value.error());
    (command == "set_title" ? t.title : command == "set_tooltip" ? t.tooltip : t.temp_dir) = *value;
    return changed(null_result());
  }
  if (command == "set_visible" || command == "set_show_menu_on_left_click" ||
      command == "set_icon_as_template") {
    const char* name = command == "set_visible"            ? "visible"
                       : command == "set_icon_as_template" ? "as_template"
                                                           : "enabled";
    auto value = args.boolean(name);
    if (!value)
      return CommandResult(value.error());
    (command == "set_visible"            ? t.visible
     : command == "set_icon_as_template" ? t.icon_as_template
                                         : t.show_menu_on_left_click) = *value;
    return changed(null_result());
  }
  if (command == "set_menu") {
    if (!args.find("menu")) {
      t.menu = nullptr;
      return changed(null_result());
    }
    auto menu = this->menu(inv, "menu");
    if (!menu)
      return CommandResult(menu.error());
    t.menu = *menu;
    return changed(null_result());
  }
  // set_icon, set_icon_with_as_template
  ImagePtr icon;
  if (args.find("icon")) {
    auto image = this->image(inv, "icon");
    if (!image)
      return CommandResult(image.error());
    icon = *image;
  }
  if (command == "set_icon_with_as_template") {
    auto as_template = args.boolean("as_template");
    if (!as_template)
      return CommandResult(as_template.error());
    t.icon_as_template = *as_template;
  }
  t.icon = icon;
  return changed(null_result());
}

}  // namespace platform::ui
