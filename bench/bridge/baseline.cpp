// The baseline of the bridge benchmark: a bare WebKitGTK window whose page calls a
// script-message handler with reply, the engine's own way for a page to call the program and get
// an answer. The handler reads each message as JSON (as any command handler must) and answers at
// once; "burst" {n, payload} pushes n events into the page with evaluate_javascript, the engine's
// own way to run something in a page, then answers.
//
//   bridge_baseline <url>
//
// It runs until its window is closed or it is killed; the page reports its figures itself.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using Json = nlohmann::json;

struct Baseline {
  WebKitWebView* view = nullptr;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* baseline = static_cast<Baseline*>(data);
  JSCContext* context = jsc_value_get_context(value);
  char* text = jsc_value_to_string(value);
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  g_free(text);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed message");
    return TRUE;
  }
  const std::string command = message["cmd"].get<std::string>();
  JSCValue* answer = nullptr;
  if (command == "burst") {
    const Json& args = message["args"];
    const int n = args.value("n", 0);
    const std::string script = "window.__bench_event(" + args["payload"].dump() + ")";
    for (int i = 0; i < n; ++i) {
      webkit_web_view_evaluate_javascript(baseline->view, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
    answer = jsc_value_new_null(context);
  } else if (command == "plugin:app|name") {
    answer = jsc_value_new_string(context, "baseline");
  } else {
    answer = jsc_value_new_null(context);
  }
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <url>\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  Baseline baseline;
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::bench", G_CALLBACK(on_message),
                   &baseline);
  baseline.view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  g_object_unref(manager);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bridge baseline");
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 950);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(baseline.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(baseline.view, argv[1]);
  gtk_main();
  return 0;
}
