/*
 * Binds the command family names app, window, webview and path to their handlers on a router. The
 * path family gets two callbacks, one for named folders and one for the working directory.
 */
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

std::string current_dir() {
  // GLib hands over a newly allocated string, so it is copied before being freed.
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
  // The lambda holds app by reference, so app must outlive the router that owns this family.
  router.add_family("path", std::make_unique<bridge::PathFamily>(
                                [&app](const Json& directory) {
                                  return user_folder(directory, app.context().config.identifier);
                                },
                                current_dir));
}

}  // namespace platform::gtk
