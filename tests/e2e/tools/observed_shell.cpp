// The real shell, watched from inside for the end-to-end tests: prints one JSON line on stdout
// for each page a web view finishes loading (its address, origin, text and links, read in a
// script world of its own) and for each context menu it shows (the items left after the shell's
// own handler), and for each diagnostic written to the logging facade. Options change the
// context the way a test needs:
//   --first-retry-ms=N   the first wait before retrying an unreachable site (then doubled)
//   --site=URL           another site address built in (such as an https site)
//   --quick              as `tessamo --quick`
//   --grant=PERMISSION   one more permission in the capability `default` (such as
//                        "core:webview:allow-clear-all-browsing-data"); may be repeated
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "src/lib/context.h"
#include "src/lib/run.h"
#include "src/site_address.h"
#include "tessamo_config_data.h"

namespace {

using platform::Json;

void print(const Json& line) {
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
}

const char* label_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) && !gtk_window_get_accept_focus(GTK_WINDOW(top)) ? "quick" : "main";
}

constexpr const char* kDescribe = R"JS(JSON.stringify({
  href: location.href, origin: self.origin, shell: typeof window.__shell__,
  text: document.body ? document.body.innerText : "",
  links: Array.from(document.querySelectorAll("a, button, input[type=button], input[type=submit]"))
    .map((a) => { const r = a.getBoundingClientRect();
                  return {text: a.innerText || a.value || "", href: a.href || "",
                          x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2)}; })
}))JS";

void on_described(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
  Json line = {{"event", "page"},
               {"window", label_of(view)},
               {"uri", webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : ""}};
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    line["page"] = Json::parse(text, nullptr, false);
    g_free(text);
  }
  if (value)
    g_object_unref(value);
  print(line);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  webkit_web_view_evaluate_javascript(view, kDescribe, -1, "e2e-observer", nullptr, nullptr,
                                      on_described, nullptr);
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult*, gpointer) {
  GEnumClass* actions = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  Json items = Json::array();
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      items.push_back({{"action", "separator"}});
      continue;
    }
    GEnumValue* action = g_enum_get_value(actions, webkit_context_menu_item_get_stock_action(item));
    GtkAction* gtk_action = nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_action = webkit_context_menu_item_get_action(item);
    const char* label = gtk_action ? gtk_action_get_label(gtk_action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    items.push_back({{"action", action ? action->value_nick : "?"}, {"label", label ? label : ""}});
  }
  g_type_class_unref(actions);
  print({{"event", "menu"}, {"window", label_of(view)}, {"items", items}});
  return FALSE;  // the menu shows as the shell left it
}

// The web view in a window: its child, or inside the column that also holds the find bar.
GtkWidget* web_view_in(GtkWidget* widget) {
  if (!widget || WEBKIT_IS_WEB_VIEW(widget))
    return widget;
  if (!GTK_IS_CONTAINER(widget))
    return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next)
    found = web_view_in(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// Connects to every web view once it exists; the shell's own handlers were connected first.
gboolean watch_web_views(gpointer) {
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    GtkWidget* child =
        GTK_IS_BIN(l->data) ? web_view_in(gtk_bin_get_child(GTK_BIN(l->data))) : nullptr;
    if (!child || !WEBKIT_IS_WEB_VIEW(child) || g_object_get_data(G_OBJECT(child), "e2e-watched"))
      continue;
    g_object_set_data(G_OBJECT(child), "e2e-watched", GINT_TO_POINTER(1));
    g_signal_connect_after(child, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect_after(child, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    if (!webkit_web_view_is_loading(WEBKIT_WEB_VIEW(child)) &&
        webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child)))
      on_load_changed(WEBKIT_WEB_VIEW(child), WEBKIT_LOAD_FINISHED, nullptr);
  }
  g_list_free(tops);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  static std::string site(tessamo::built_in_site_address());
  static long first_retry_ms = -1;
  bool quick = false;
  static std::vector<std::string> grants;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--first-retry-ms=")) {
      first_retry_ms = std::stol(std::string(arg.substr(17)));
    } else if (arg.starts_with("--site=")) {
      site = arg.substr(7);
    } else if (arg == "--quick") {
      quick = true;
    } else if (arg.starts_with("--grant=")) {
      grants.emplace_back(arg.substr(8));
    } else {
      std::fprintf(stderr,
                   "usage: tessamo-observed [--first-retry-ms=N] [--site=URL] [--quick] "
                   "[--grant=ID]...\n");
      return 2;
    }
  }
  tessamo::Startup startup;
  startup.build_context = []() -> platform::Result<platform::Context> {
    static std::string capability;
    std::vector<std::string_view> capabilities;
    if (!grants.empty()) {
      Json document = Json::parse(tessamo::config::capability_default());
      for (const std::string& grant : grants)
        document["permissions"].push_back(grant);
      capability = document.dump();
      capabilities.push_back(capability);
    }
    auto context =
        tessamo::build_context({tessamo::config::tessamo_conf(), site, {}, false}, capabilities);
    if (context && first_retry_ms >= 0) {
      context->recovery.first_retry = std::chrono::milliseconds(first_retry_ms);
      context->recovery.longest_retry = std::chrono::milliseconds(first_retry_ms * 2);
    }
    return context;
  };
  startup.quick = quick;
  startup.log_sink = [](const platform::LogRecord& record) {
    static constexpr const char* kLevels[] = {"error", "warn", "info", "debug", "trace"};
    print({{"event", "log"},
           {"target", record.target},
           {"level", kLevels[static_cast<int>(record.level)]},
           {"message", record.message}});
  };
  g_timeout_add(50, watch_web_views, nullptr);
  tessamo::run(std::move(startup));
}
