#pragma once
// What pages made, per web view: images, menus, menu items and trays, each under an id of its
// own.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/result.h"
#include "platform/core/ui/model/image.h"
#include "platform/core/ui/model/menu.h"
#include "platform/core/ui/model/tray.h"

namespace platform::ui {

using Resource = std::variant<ImagePtr, MenuPtr, ItemPtr, TrayPtr>;
// "an image", "a menu", "a menu item", "a tray"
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

}  // namespace platform::ui
