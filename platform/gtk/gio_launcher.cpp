/*
 * Opens addresses and files and has the file manager show a file, without blocking the caller.
 * Each operation puts its callback and URI into a heap Request that travels through GIO as user
 * data, and the callback that ends the operation calls done and frees it. Showing a file takes two
 * steps, first the session bus and then the ShowItems call, with the same request handed from one
 * to the next.
 */
#include "platform/gtk/gio_launcher.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

namespace platform::gtk {
namespace {

// GIO's callbacks take a plain pointer; each owns its request until it answers.
struct Request {
  DesktopLauncher::Done done;
  std::string uri;
};

// Takes over the error and frees it, so the caller must not touch it afterwards; a null error
// gives "unknown error".
std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error)
    g_error_free(error);
  return text;
}

void on_launched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    request->done(ok_status());
  } else {
    request->done(make_error(take_message(error)));
  }
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!answer) {
    request->done(make_error(take_message(error)));
    return;
  }
  g_variant_unref(answer);
  request->done(ok_status());
}

void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    request->done(make_error(take_message(error)));
    return;
  }
  const char* uris[] = {request->uri.c_str(), nullptr};
  // From here on_shown owns the request; the failure path above still leaves it to the unique_ptr.
  // The array is copied into the variant, so it may be a local.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, &on_shown, request.release());
  // The pending call holds its own reference to the connection, so this one can go.
  g_object_unref(bus);
}

std::string file_uri(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string text = uri;
  g_free(uri);
  g_object_unref(file);
  return text;
}

}  // namespace

void GioLauncher::launch_default(std::string uri, Done done) const {
  // The launched program's environment: the shell's own, with the user's values back.
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const UserVariable& variable : user_) {
    if (variable.value)
      g_app_launch_context_setenv(context, variable.name.c_str(), variable.value->c_str());
    else
      g_app_launch_context_unsetenv(context, variable.name.c_str());
  }
  // The address was moved into the request, so the pointer passed below is taken from there.
  auto* request = new Request{std::move(done), std::move(uri)};
  g_app_info_launch_default_for_uri_async(request->uri.c_str(), context, nullptr, &on_launched,
                                          request);
  g_object_unref(context);
}

void GioLauncher::open_address(const std::string& address, Done done) {
  launch_default(address, std::move(done));
}

void GioLauncher::open_file(const std::string& path, Done done) {
  launch_default(file_uri(path), std::move(done));
}

void GioLauncher::reveal_file(const std::string& path, Done done) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &on_bus, new Request{std::move(done), file_uri(path)});
}

}  // namespace platform::gtk
