#pragma once
// What pages build with the image, menu, tray and resources commands, without any toolkit: the
// resources of every web view, how commands find them by id and make new ones, and a revision
// that grows whenever a menu or a tray changed, so that what is shown knows to rebuild. The
// commands themselves are their plug-ins' (platform/core/plug-ins); a back-end decodes images
// and shows menus and trays (platform/core/ui/ui_backend.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/command.h"
#include "platform/core/ui/model/accelerator.h"
#include "platform/core/ui/model/image.h"
#include "platform/core/ui/model/menu.h"
#include "platform/core/ui/model/resources.h"
#include "platform/core/ui/model/tray.h"

namespace platform::ui {

class UiModel {
 public:
  ResourceTables& tables() { return tables_; }
  uint64_t revision() const { return revision_; }
  // A menu or a tray changed.
  void touch() { ++revision_; }

  uint64_t add_image(const std::string& webview, Image image);

  // The caller's resource whose id is the argument `arg`, of the kind asked for; errors name
  // the command, the id and what it is instead.
  Result<ImagePtr> image(const Invocation& invocation, std::string_view arg);
  Result<MenuPtr> menu(const Invocation& invocation, std::string_view arg);  // menu or submenu
  Result<ItemPtr> item(const Invocation& invocation, std::string_view arg);
  Result<TrayPtr> tray(const Invocation& invocation, std::string_view arg);

  // The menu described by {items: [...], id?}, its items made resources of `webview`.
  Result<MenuPtr> build_menu(const std::string& webview, const Json& args,
                             std::string_view command);
  // The items described by {items: [...]} (or {item: ...}) that go into `into`.
  Result<std::vector<ItemPtr>> build_items(const std::string& webview, const Json& args,
                                           std::string_view command, const MenuNode& into);
  // File, Edit, View and Window with the usual predefined items.
  MenuPtr default_menu(const std::string& webview, std::string_view command);

 private:
  Result<ItemPtr> build_item(const std::string& webview, const Json& item_json,
                             std::string_view command);

  ResourceTables tables_;
  uint64_t revision_ = 0;
};

}  // namespace platform::ui
