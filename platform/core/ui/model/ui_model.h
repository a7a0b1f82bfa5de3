#pragma once
// What pages build with the image, menu, tray and resources commands, without any toolkit:
// per-web-view resource tables, images as plain RGBA, menu trees, tray state, and the commands
// that only read or change that state. A back-end decodes images and shows menus and trays
// (platform/core/ui/ui_backend.h).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/command.h"

namespace platform::ui {

// ---- images

// Straight (not premultiplied) RGBA, 4 bytes a pixel, rows without padding.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};
using ImagePtr = std::shared_ptr<const Image>;

// Large enough for any icon or picture a page means, small enough that width*height*4 is sane.
inline constexpr uint32_t kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImageBytes = 256ull << 20;

// Whether an image of that size may be made; decoders ask before they allocate.
Status check_image_size(uint64_t width, uint64_t height);
Result<Image> make_image(std::vector<uint8_t> rgba, uint64_t width, uint64_t height);

// Strict standard base64 (padding optional, no whitespace inside).
Result<std::vector<uint8_t>> decode_base64(std::string_view text);
std::string encode_base64(const std::vector<uint8_t>& bytes);
// A JSON array of byte values or a base64 string.
Result<std::vector<uint8_t>> bytes_from_json(const Json& value, std::string_view what);

// ---- menus

struct MenuNode;

enum class ItemKind { normal, check, separator, submenu, icon, predefined };
std::string_view item_kind_name(ItemKind kind);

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

// "CmdOrCtrl+Shift+K" -> "<Control><Shift>k"; "F5" -> "F5". Modifiers: Ctrl/Control,
// Cmd/Command/CmdOrCtrl/CommandOrControl (Control here), Shift, Alt/Option, Super/Meta.
Result<std::string> gtk_accelerator(std::string_view accelerator);

// The predefined items: their name and the text they show when the page gives none.
struct PredefinedItem {
  std::string_view name;
  std::string_view text;
};
std::optional<PredefinedItem> find_predefined(std::string_view name);

// ---- trays

// A tray as the desktop shows it (the back-end's); it goes from the desktop when destroyed,
// which is when its tray goes.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // The tray or a menu changed; `revision` is the model's.
  virtual void update(uint64_t revision) = 0;
};

struct Tray {
  uint64_t rid = 0;
  std::string id;
  std::string title;
  std::string tooltip;
  ImagePtr icon;
  bool icon_as_template = false;
  MenuPtr menu;
  bool visible = true;
  bool show_menu_on_left_click = true;
  std::string temp_dir;
  std::unique_ptr<TrayIcon> shown;
};
using TrayPtr = std::shared_ptr<Tray>;

// ---- resource tables

using Resource = std::variant<ImagePtr, MenuPtr, ItemPtr, TrayPtr>;
std::string_view resource_kind_name(const Resource& resource);

// Resources per web view. Ids count up over the whole registry and are never handed out twice,
// so a stale id can never reach a newer resource.
class ResourceTables {
 public:
  uint64_t next_id() { return next_id_++; }
  void put(const std::string& webview, uint64_t rid, Resource resource);
  // "resource 7 does not exist" for unknown and closed ids.
  Result<Resource*> find(std::string_view webview, uint64_t rid);
  Status close(std::string_view webview, uint64_t rid);
  // Drops everything a web view holds; what still uses a resource (a menu bar) keeps it.
  void forget_webview(std::string_view webview);
  const std::map<uint64_t, Resource>* table(std::string_view webview) const;

 private:
  std::map<std::string, std::map<uint64_t, Resource>, std::less<>> tables_;
  uint64_t next_id_ = 1;
};

// ---- commands

// The commands whose work is all in the model. `run` answers nullopt for the commands it leaves
// to the platform (decoding, showing, exporting) and for unknown names; `revision()` grows
// whenever a command changed a menu or a tray, so shown menus know to rebuild.
class UiModel {
 public:
  std::optional<CommandResult> run(std::string_view family, std::string_view command,
                                   const Invocation& invocation);

  ResourceTables& tables() { return tables_; }
  uint64_t revision() const { return revision_; }
  void touch() { ++revision_; }

  // For the platform's commands.
  uint64_t add_image(const std::string& webview, Image image);
  Result<ImagePtr> image(const Invocation& invocation, std::string_view arg);
  Result<MenuPtr> menu(const Invocation& invocation, std::string_view arg);  // menu or submenu
  Result<ItemPtr> item(const Invocation& invocation, std::string_view arg);
  Result<TrayPtr> tray(const Invocation& invocation, std::string_view arg);
  // The menu described by {items: [...], id?}, its items made resources of `webview`.
  Result<MenuPtr> build_menu(const std::string& webview, const Json& args,
                             std::string_view command);
  MenuPtr default_menu(const std::string& webview);
  // A menu tray's item id -> item, for activation by number over the tray's menu protocol.
  static ItemPtr find_item(const MenuNode& menu, std::string_view id);

  static Json describe(const MenuItem& item);

 private:
  std::optional<CommandResult> image_command(std::string_view command, const Invocation& inv);
  std::optional<CommandResult> menu_command(std::string_view command, const Invocation& inv);
  std::optional<CommandResult> tray_command(std::string_view command, const Invocation& inv);
  Result<ItemPtr> build_item(const std::string& webview, const Json& item_json,
                             std::string_view command);
  Result<std::vector<ItemPtr>> build_items(const std::string& webview, const Json& args,
                                           std::string_view command, const MenuNode& into);

  ResourceTables tables_;
  uint64_t revision_ = 0;
};

// True when `node` is `target` or holds it somewhere below.
bool contains_menu(const MenuNode& node, const MenuNode& target);

}  // namespace platform::ui
