// Every command of the platform's families and the shell's services, granted, called with
// arguments a page could send on purpose: each call is answered once, nothing it reads throws,
// and the shell goes on answering.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/families/components.h"
#include "platform/headless/headless_backend.h"
#include "src/lib/grants.h"
#include "src/services.h"

namespace {

using platform::Json;
using platform::headless::HeadlessBackend;

constexpr std::string_view kSite = "https://app.tessamo.ai/";

// Every member that some command reads.
constexpr const char* kMembers[] = {"accelerator",
                                    "at",
                                    "bytes",
                                    "checked",
                                    "code",
                                    "config",
                                    "directory",
                                    "enabled",
                                    "encoding",
                                    "event",
                                    "eventId",
                                    "ext",
                                    "handler",
                                    "height",
                                    "icon",
                                    "icon_as_template",
                                    "id",
                                    "item",
                                    "items",
                                    "kind",
                                    "label",
                                    "menu",
                                    "path",
                                    "paths",
                                    "payload",
                                    "port",
                                    "ports",
                                    "position",
                                    "redirect_uri",
                                    "response",
                                    "rgba",
                                    "rid",
                                    "shortcut",
                                    "shortcuts",
                                    "show_menu_on_left_click",
                                    "target",
                                    "temp_dir_path",
                                    "text",
                                    "theme",
                                    "title",
                                    "tooltip",
                                    "url",
                                    "uuid",
                                    "value",
                                    "visible",
                                    "width",
                                    "with",
                                    "x",
                                    "y",
                                    "as_template"};

// Values of every type, at and past the edges that readers have to mind.
std::vector<Json> hostile_values() {
  Json nested = Json::array();
  for (int i = 0; i < 400; ++i)
    nested = Json::array({nested});
  return {
      Json(nullptr),
      Json(true),
      Json(0),
      Json(-1),
      Json(1.5),
      Json(-0.0),
      Json(1e308),
      Json(-1e308),
      Json(4294967296.0),
      Json(18446744073709551615ull),
      Json(18446744073709551616.0),
      Json(-9223372036854775807ll - 1),
      Json(65536),
      Json(""),
      Json("main"),
      Json("plugin:window|title"),
      Json(std::string("a\0b", 3)),
      Json(std::string(10000, 'x')),
      Json("\xEF\xBF\xBF\xF4\x8F\xBF\xBF"),
      Json::array(),
      Json::array({1, "a", nullptr}),
      Json(std::vector<int>(1000, 255)),
      Json::object(),
      Json{{"Physical", {{"width", 1e308}, {"height", -1e308}}}},
      Json{{"Logical", {{"x", "a"}, {"y", nullptr}}}},
      Json{{"kind", "Window"}, {"label", 7}},
      Json{{"x", 1e308}, {"y", -1e308}},
      Json{{"rid", -1}, {"kind", "submenu"}, {"items", {{{"kind", "icon"}, {"icon", 1.5}}}}},
      nested,
  };
}

// Every command of the platform's families and the shell's services, granted to the site.
platform::Context everything_granted() {
  auto components = platform::families::core_components();
  for (auto& component : tessamo::service_components())
    components.push_back(std::move(component));
  Json permissions = Json::array();
  for (const auto& component : components)
    for (const std::string& command : component.commands)
      permissions.push_back(component.name + ":" + platform::access::allow_identifier(command));
  const std::string capability = Json{
      {"identifier", "all"},
      {"windows", {"*"}},
      {"local", true},
      {"permissions", permissions}}.dump();
  platform::Context context;
  context.site = *platform::url::Url::parse(kSite);
  auto access = tessamo::build_grants({"all"}, {capability});
  EXPECT_TRUE(access) << access.error().message;
  if (access)
    context.access = *access;
  return context;
}

struct Assembled {
  platform::headless::HeadlessApplication app;
  HeadlessBackend& backend() { return *app.backend; }
};

// The shell's services on the headless back-end, with the shell's two windows.
std::unique_ptr<Assembled> assemble(const platform::Context& context) {
  platform::Builder builder;
  tessamo::register_services(builder);
  auto app = platform::headless::make_headless_application(
      std::move(builder), context,
      [](HeadlessBackend& backend) { backend.folders["Download"] = "/home/user/Downloads"; });
  EXPECT_TRUE(app) << app.error().message;
  auto assembled = std::make_unique<Assembled>(Assembled{std::move(*app)});
  assembled->app.start_loop();
  for (const char* label : {"main", "quick"}) {
    platform::WindowDefinition definition;
    definition.label = label;
    EXPECT_TRUE(assembled->app.shell->build_window(definition, {}));
  }
  assembled->backend().run_until_idle();
  return assembled;
}

// The values that each member gets alone: one of each type.
std::vector<Json> one_of_each_type() {
  return {Json(nullptr), Json(true),    Json(-1),      Json(1.5),
          Json("main"),  Json::array(), Json::object()};
}

platform::Caller site_main_frame() {
  platform::Caller caller;
  caller.window_label = "main";
  caller.webview_label = "main";
  caller.frame_url = std::string(kSite);
  caller.origin = "https://app.tessamo.ai";
  caller.local = true;
  caller.frame_id = 1;
  caller.main_frame = true;
  return caller;
}

std::string shown(const Json& args) {
  return args.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 200);
}

TEST(HostileArguments, EveryCommandAnswersOnceAndTheShellGoesOn) {
  const platform::Context context = everything_granted();
  const std::vector<Json> values = hostile_values();
  const std::vector<Json> alone = one_of_each_type();
  const auto& known = context.access->known_commands();
  std::vector<std::string> commands(known.begin(), known.end());
  ASSERT_GT(commands.size(), 100u);
  size_t calls = 0;
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    // A shell of its own: the command may close its window or end the application.
    auto shell = assemble(context);
    ASSERT_TRUE(shell->backend().window("main"));
    auto& app = *shell->app.shell;
    // Straight to the router, as a parsed message from the site's main frame goes.
    auto call = [&](const Json& args) {
      ++calls;
      int answers = 0;
      try {
        app.router().dispatch(app, platform::Invocation{command, args, site_main_frame()},
                              [&answers](const platform::CommandResult&) { ++answers; });
        shell->backend().run_until_idle();
      } catch (const std::exception& e) {
        ADD_FAILURE() << command << " with " << shown(args) << " threw: " << e.what();
        return;
      }
      EXPECT_EQ(answers, 1) << command << " with " << shown(args);
    };
    // Every member at once; again with the window named, since a bad label hides the rest;
    // then each member alone (an earlier member's error hides the later ones).
    for (const Json& value : values) {
      Json all = Json::object();
      for (const char* member : kMembers)
        all[member] = value;
      for (const bool named : {false, true}) {
        if (!shell->backend().window("main"))
          break;
        if (named)
          all["label"] = "main";
        call(all);
      }
    }
    for (const Json& value : alone) {
      for (const char* member : kMembers) {
        if (!shell->backend().window("main"))
          break;
        call(Json{{member, value}});
      }
    }
  }
  EXPECT_GT(calls, commands.size() * values.size());
}

}  // namespace
