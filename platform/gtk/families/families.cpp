#include "platform/gtk/families/families.h"

#include <glib.h>

#include <memory>

#include "platform/core/bridge/path.h"
#include "platform/gtk/families/app_family.h"
#include "platform/gtk/families/user_folders.h"
#include "platform/gtk/families/webview_family.h"
#include "platform/gtk/families/window_family.h"
#include "platform/gtk/gtk_application.h"

namespace platform::gtk {

namespace {

// "plugin:resources|close" {rid}. Resources are the images, menus and trays that pages create;
// until those families exist there is none to close.
class ResourcesFamily final : public bridge::CommandFamily {
 public:
  bool handle(App& /*app*/, std::string_view command, const Invocation& invocation,
              Reply& reply) override {
    if (command != "close")
      return false;
    auto rid = bridge::id_arg(invocation, "rid");
    if (!rid) {
      reply(rid.error());
    } else {
      reply(make_error(invocation.command + ": no resource with id " + std::to_string(*rid)));
    }
    return true;
  }
};

std::string current_dir() {
  gchar* dir = g_get_current_dir();
  std::string out = dir ? dir : "/";
  g_free(dir);
  return out;
}

}  // namespace

void register_core_families(bridge::Router& router, GtkApplicationImpl& app) {
  router.add_family("app", std::make_unique<AppFamily>(app));
  router.add_family("window", std::make_unique<WindowFamily>(app));
  router.add_family("webview", std::make_unique<WebviewFamily>(app));
  router.add_family("path", std::make_unique<bridge::PathFamily>(
                                [&app](const Json& directory) {
                                  return user_folder(directory, app.context().config.identifier);
                                },
                                current_dir));
  router.add_family("resources", std::make_unique<ResourcesFamily>());
}

}  // namespace platform::gtk
