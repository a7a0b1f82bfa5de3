/*
 * Keeps one table of resources per web view, so an id is found only through the web view it was
 * stored under. Closing an entry and forgetting a web view both take the contents out of the
 * tables before destroying them.
 */
#include "platform/core/ui/model/resources.h"

namespace platform::ui {

std::string_view resource_kind_name(const Resource& resource) {
  // The numbers follow the order of the alternatives in Resource; change both together.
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

// The pointer leads into the table and holds until that entry is closed or its web view forgotten.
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
  // Destroyed on return, once the table is gone from tables_.
  auto doomed = std::move(t->second);
  tables_.erase(t);
}

const std::map<uint64_t, Resource>* ResourceTables::table(std::string_view webview) const {
  auto t = tables_.find(webview);
  return t == tables_.end() ? nullptr : &t->second;
}

}  // namespace platform::ui
