/*
 * Adds the families that work through the Shell to a router, each under the name used in its
 * commands.
 */
#include "platform/core/families/families.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/core/bridge/path.h"
#include "platform/core/families/app_family.h"
#include "platform/core/families/webview_family.h"
#include "platform/core/families/window_family.h"
#include "platform/core/shell/shell.h"

namespace platform::families {

namespace {

// Uses the overload that reports errors without throwing, and falls back to "/" if the working
// directory can't be read, for example after it was deleted.
std::string current_dir() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::current_path(error);
  return error || dir.empty() ? std::string("/") : dir.string();
}

}  // namespace

void register_core_families(bridge::Router& router, Shell& shell) {
  router.add_family("app", std::make_unique<AppFamily>(shell));
  router.add_family("window", std::make_unique<WindowFamily>(shell));
  router.add_family("webview", std::make_unique<WebviewFamily>(shell));
  // The lambda holds the shell by reference, so the shell must outlive the router's use of this
  // family.
  router.add_family(
      "path",
      std::make_unique<bridge::PathFamily>(
          [&shell](const Json& directory) { return shell.user_folder(directory); }, current_dir));
}

}  // namespace platform::families
