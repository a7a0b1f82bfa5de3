#include "platform/services/opener/opener_plugin.h"

#include <gio/gio.h>

#include <memory>

#include "platform/core/access/scope.h"
#include "platform/services/opener/url_scope.h"
#include "platform_opener_scripts.h"

namespace platform::services {
namespace {

// GIO's callbacks take a plain pointer; each owns a copy of the reply until it answers.
struct PendingReply {
  Reply reply;
};

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error)
    g_error_free(error);
  return text;
}

void on_launched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    pending->reply(Json(nullptr));
  } else {
    pending->reply(make_error(take_message(error)));
  }
}

void launch_default(const std::string& uri, Reply& reply) {
  auto* pending = new PendingReply{reply};
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, &on_launched, pending);
}

struct RevealRequest {
  Reply reply;
  std::string uri;
};

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!answer) {
    request->reply(make_error(take_message(error)));
    return;
  }
  g_variant_unref(answer);
  request->reply(Json(nullptr));
}

void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    request->reply(make_error(take_message(error)));
    return;
  }
  const char* uris[] = {request->uri.c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, &on_shown, request.release());
  g_object_unref(bus);
}

// The text member `name` of the arguments, or an error naming it.
Result<std::string> text_argument(const Json& args, const char* name) {
  if (args.is_object()) {
    if (auto it = args.find(name); it != args.end() && it->is_string()) {
      return it->get<std::string>();
    }
  }
  return make_error(std::string("`") + name + "` must be a text");
}

bool names_program(const Json& args) {
  if (!args.is_object())
    return false;
  auto it = args.find("with");
  return it != args.end() && !it->is_null();
}

Result<std::string> file_uri(const Json& args) {
  Result<std::string> path = text_argument(args, "path");
  if (!path)
    return path;
  if (!g_path_is_absolute(path->c_str()))
    return make_error("`path` must be absolute");
  GFile* file = g_file_new_for_path(path->c_str());
  char* uri = g_file_get_uri(file);
  std::string text = uri;
  g_free(uri);
  g_object_unref(file);
  return text;
}

}  // namespace

std::string_view OpenerPlugin::link_interception_script() {
  return opener::embedded::link_interception();
}

std::vector<std::string> OpenerPlugin::frame_scripts() const {
  if (!intercept_link_clicks_)
    return {};
  return {std::string(link_interception_script())};
}

bool OpenerPlugin::handle_command(App& /*app*/, std::string_view command,
                                  const Invocation& invocation, Reply& reply) {
  const Json& args = invocation.args;
  if (command == "open_url") {
    Result<std::string> url = text_argument(args, "url");
    if (!url) {
      reply(url.error());
      return true;
    }
    // Without a scope nothing is granted.
    static const std::vector<Json> kNone;
    const access::Scope* scope = invocation.scope;
    // What is opened is what was checked: the serialized form, as a browser would read it.
    Result<std::string> allowed = opener::check_url_scope(
        {*url, names_program(args)}, scope ? scope->allow : kNone, scope ? scope->deny : kNone);
    if (!allowed) {
      reply(allowed.error());
      return true;
    }
    launch_default(*allowed, reply);
    return true;
  }
  if (command == "open_path") {
    if (names_program(args)) {
      reply(make_error("opening with a chosen program is not supported"));
      return true;
    }
    Result<std::string> uri = file_uri(args);
    if (!uri) {
      reply(uri.error());
      return true;
    }
    launch_default(*uri, reply);
    return true;
  }
  if (command == "reveal_item_in_dir") {
    Result<std::string> uri = file_uri(args);
    if (!uri) {
      reply(uri.error());
      return true;
    }
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, &on_bus, new RevealRequest{reply, std::move(*uri)});
    return true;
  }
  return false;
}

access::ComponentDescription OpenerPlugin::component() {
  access::Permission default_urls{
      "allow-default-urls",
      {},
      {},
      "Allows opening mailto:, tel:, http: and https: addresses with the system's default handler.",
      access::Scope{{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}}, Json{{"url", "http://*"}},
                     Json{{"url", "https://*"}}},
                    {}},
      {},
      {}};
  return {"opener",
          {"open_path", "open_url", "reveal_item_in_dir"},
          access::DefaultSet{false, {"open_url", "reveal_item_in_dir"}, {"allow-default-urls"}},
          {std::move(default_urls)}};
}

}  // namespace platform::services
