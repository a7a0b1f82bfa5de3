// The image, menu, tray and resources plug-ins on the headless back-end: their commands and their
// argument errors, popups and menu bars as the back-end is asked to show them, where a chosen
// item's event goes, and what goes when a window goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/access/resolve.h"
#include "platform/core/command_name.h"
#include "platform/core/plugins/core_plugins.h"
#include "platform/headless/headless_backend.h"

namespace platform::headless {
namespace {

// Kept in alphabetical order, as are the three lists below: the test compares each one element by
// element with the catalogue's own list, so a new command has to go in at its sorted place.
constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kMenu[] = {"append",
                                      "create_default",
                                      "get",
                                      "insert",
                                      "is_checked",
                                      "is_enabled",
                                      "items",
                                      "new",
                                      "popup",
                                      "prepend",
                                      "remove",
                                      "remove_at",
                                      "set_accelerator",
                                      "set_as_app_menu",
                                      "set_as_help_menu_for_nsapp",
                                      "set_as_window_menu",
                                      "set_as_windows_menu_for_nsapp",
                                      "set_checked",
                                      "set_enabled",
                                      "set_icon",
                                      "set_text",
                                      "text"};
constexpr std::string_view kTray[] = {"get_by_id",
                                      "new",
                                      "remove_by_id",
                                      "set_icon",
                                      "set_icon_as_template",
                                      "set_icon_with_as_template",
                                      "set_menu",
                                      "set_show_menu_on_left_click",
                                      "set_temp_dir_path",
                                      "set_title",
                                      "set_tooltip",
                                      "set_visible"};
constexpr std::string_view kResources[] = {"close"};

// A failure is recorded with EXPECT because gtest's ASSERT macros can't be used in a function that
// returns a value. The catalogue is moved out of the result, so each caller owns its own copy.
access::Catalogue core_catalogue() {
  auto catalogue = access::generate_catalogue(plugins::core_descriptions());
  EXPECT_TRUE(catalogue) << catalogue.error().message;
  return std::move(catalogue).value();
}

// Every command of the four plug-ins (and listening for events) granted to local content.
std::shared_ptr<const access::CommandAccessTable> grant_all() {
  // The identifier "all" must match the name in the enabled list below. "windows" is a wildcard,
  // so "main" and "other" hold the same grants and a refusal between them comes from who owns a
  // resource, not from permissions.
  const std::string capability =
      Json{{"identifier", "all"},
           {"windows", Json::array({"*"})},
           {"local", true},
           {"permissions",
            Json::array({"core:image:default", "core:menu:default", "core:tray:default",
                         "core:resources:default", "core:event:allow-listen"})}}
          .dump();
  // This is a view into the string above, which therefore has to stay alive until resolve_json has
  // returned.
  const std::string_view capabilities[] = {capability};
  const std::vector<std::string> enabled{"all"};
  auto table = access::resolve_json(core_catalogue(), capabilities, enabled);
  EXPECT_TRUE(table) << table.error().message;
  return table ? *table : nullptr;
}

// The order matters to the tests. The separator, "minimize" and "quit" carry no id, so tests reach
// them by position: 2, 4 and 5. Entry 1 starts unchecked and entry 3 is disabled, and the choosing
// test depends on both.
Json menu_args() {
  return {{"id", "ctx"},
          {"items", Json::array({
                        Json{{"id", "first"}, {"text", "First"}},
                        Json{{"kind", "check"}, {"id", "wrap"}, {"text", "Wrap"}},
                        Json{{"kind", "separator"}},
                        Json{{"id", "off"}, {"text", "Off"}, {"enabled", false}},
                        Json{{"kind", "predefined"}, {"item", "minimize"}},
                        Json{{"kind", "predefined"}, {"item", "quit"}},
                    })}};
}

// A shell with the windows "main" and "other" showing the site's page.
struct Ui {
  HeadlessApplication app;
  // Shared with the log sink. Members are destroyed in reverse order, so this pointer goes before
  // the application does; the sink's own reference keeps the vector alive for anything logged
  // during the teardown.
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

  Ui() {
    Builder builder;
    // The capture copies the shared pointer instead of taking this. Entries are stored as
    // "target|message", which is the form the argument error test compares with.
    builder.log_sink([log = log](const LogRecord& record) {
      log->push_back(std::string(record.target) + "|" + std::string(record.message));
    });
    Context context;
    context.site = *url::Url::parse("https://app.test/");
    context.access = grant_all();
    auto made = make_headless_application(std::move(builder), std::move(context));
    EXPECT_TRUE(made) << made.error().message;
    app = std::move(*made);
    app.start_loop();
    // Both windows are built before either listens, since a listen call is made as the page of a
    // window and needs that window to be there to answer it.
    for (const char* label : {"main", "other"})
      build(label);
    // Both pages listen to both events. An empty event list for "other" then shows that an event
    // was sent elsewhere, and not merely that nobody was listening.
    for (const char* label : {"main", "other"})
      for (const char* event : {"menu:activated", "tray:event"})
        ok(label, "plugin:event|listen",
           {{"event", event}, {"target", {{"kind", "Webview"}, {"label", label}}}, {"handler", 1}});
  }

  // Running the loop until idle lets the new window settle before a test calls from it. Listening
  // is done by the constructor and not here, so a window that a test builds again has not been set
  // to listen.
  void build(const std::string& label) {
    WindowDefinition definition;
    definition.label = label;
    EXPECT_TRUE(app.shell->build_window(definition, {}));
    backend().run_until_idle();
  }
  HeadlessBackend& backend() { return *app.backend; }
  HeadlessUi& ui() { return app.backend->ui_record; }
  // Returns the back-end's live list, not a snapshot, so a test sees events that arrive later. The
  // window must exist, because the lookup is dereferenced unchecked; don't ask for a label after
  // destroying it.
  std::vector<ReceivedEvent>& events(const std::string& label) {
    return backend().window(label)->events;
  }
  // A call without an answer is recorded as a failure and turned into an error result, so the
  // helpers built on this one need to look at nothing but ok().
  CommandResult call(const std::string& label, const std::string& command, Json args) {
    auto answer = backend().call(label, command, std::move(args));
    EXPECT_TRUE(answer) << command << " was not answered";
    return answer ? std::move(*answer) : CommandResult(make_error("no answer"));
  }
  // Null is also a proper answer of some commands, so the returned value alone can't tell success
  // from failure; the expectation here does. The error is read only when there is one.
  Json ok(const std::string& label, const std::string& command, Json args = Json::object()) {
    auto r = call(label, command, std::move(args));
    EXPECT_TRUE(r.ok()) << command << ": " << (r.ok() ? "" : r.error().message);
    return r.ok() ? r.value() : Json();
  }
  // Searches just the given list and does not descend into submenus. An item made without an id
  // can't be found by a fixed name here, because its id is its rid in decimal.
  ui::ItemPtr item(const std::vector<ui::ItemPtr>& items, std::string_view id) {
    for (const ui::ItemPtr& item : items)
      if (item->id == id)
        return item;
    ADD_FAILURE() << "no item " << id;
    return nullptr;
  }
};

// Calls as the page of one window would: "plugin:<plug-in>|<command>".
class Page {
 public:
  Page(Ui& ui, std::string label) : ui_(ui), label_(std::move(label)) {}

  CommandResult call(std::string_view plugin, std::string_view command, Json args) {
    return ui_.call(label_, plugin_command_name(plugin, command), std::move(args));
  }
  Json ok(std::string_view plugin, std::string_view command, Json args) {
    auto r = call(plugin, command, std::move(args));
    EXPECT_TRUE(r.ok()) << command << ": " << (r.ok() ? "" : r.error().message);
    return r.ok() ? r.value() : Json();
  }
  // The reverse of ok: success is the failure here. It then returns an empty text, so a search for
  // part of a message fails as well and the test shows both.
  std::string error(std::string_view plugin, std::string_view command, Json args) {
    auto r = call(plugin, command, std::move(args));
    EXPECT_FALSE(r.ok()) << command << " succeeded with " << (r.ok() ? r.value().dump() : "");
    return r.ok() ? "" : r.error().message;
  }

 private:
  // A reference, so the Ui has to outlive the Page. The label is looked up anew at each call,
  // which lets a Page go on working after its window was destroyed and built again.
  Ui& ui_;
  std::string label_;
};

std::vector<std::string> ids(const std::vector<ui::ItemPtr>& items) {
  std::vector<std::string> out;
  for (const ui::ItemPtr& item : items)
    out.push_back(item->id);
  return out;
}

// The commands that pages call by these names, each carried out by its plug-in: the catalogue
// lists exactly these, and none is answered by the router as unknown to the plug-in.
TEST(UiPlugins, CarryTheCommandsPagesCallByName) {
  Ui ui;
  const access::Catalogue catalogue = core_catalogue();
  // An ASSERT inside a lambda leaves only the lambda, so when one plug-in is not listed the
  // remaining ones are still checked. The trace says which plug-in a failure belongs to.
  auto check = [&](std::string_view plugin, std::span<const std::string_view> names) {
    SCOPED_TRACE(plugin);
    // The catalogue knows the plug-ins with a "core:" prefix, while the names in calls go without
    // it: "core:menu" here, "plugin:menu|new" in a call.
    const access::PluginPermissions* listed = catalogue.plugin("core:" + std::string(plugin));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->commands(), std::vector<std::string>(names.begin(), names.end()));
    for (std::string_view name : names) {
      const std::string command = plugin_command_name(plugin, name);
      // The arguments are left empty on purpose. Many commands then answer with an argument error,
      // which is enough: it shows that the plug-in knew the name. A message containing "has no
      // command" is what counts as a failure.
      auto r = ui.call("main", command, Json::object());
      if (!r.ok()) {
        EXPECT_EQ(r.error().message.find("has no command"), std::string::npos) << command;
      }
    }
  };
  check("image", kImage);
  check("menu", kMenu);
  check("tray", kTray);
  check("resources", kResources);
}

TEST(UiPlugins, ArgumentErrorsNameTheCommandAndTheArgument) {
  Ui ui;
  const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
  // One pixel of four bytes, the smallest image that fits its size. Its rid serves below as a
  // resource that exists but is of the wrong kind for a menu command.
  const uint64_t image =
      ui.ok("main", "plugin:image|new",
            {{"rgba", Json::array({1, 2, 3, 4})}, {"width", 1}, {"height", 1}})["rid"];
  // Marks the window as not shown, which is what the popup row for "other" relies on. That window
  // still exists, so its message differs from the one for the unknown label "nowhere".
  ui.ui().offscreen.insert("other");
  struct Row {
    const char* command;
    Json args;
    std::string error;
  };
  // The messages are compared whole. A null argument counts as missing, while one of a wrong type
  // gets its own message. "AAAA" is valid base64 for three zero bytes, so that row gets past the
  // decoding and fails on the image format. The text "1" for a coordinate is refused, not
  // converted.
  const Row rows[] = {
      {"plugin:image|from_bytes", Json::object(), R"(plugin:image|from_bytes: "bytes" is missing)"},
      {"plugin:image|from_bytes",
       {{"bytes", nullptr}},
       R"(plugin:image|from_bytes: "bytes" is missing)"},
      {"plugin:image|from_bytes",
       {{"bytes", "AAAA"}},
       "plugin:image|from_bytes: unrecognised image format"},
      {"plugin:image|from_path", Json::object(), R"(plugin:image|from_path: "path" is missing)"},
      {"plugin:image|from_path",
       {{"path", 7}},
       R"(plugin:image|from_path: "path" is not a string)"},
      {"plugin:image|from_path",
       {{"path", "/no/such.png"}},
       R"(plugin:image|from_path: cannot read an image from "/no/such.png")"},
      {"plugin:menu|popup",
       {{"rid", 99999}},
       "plugin:menu|popup: resource 99999 does not exist (or was closed)"},
      {"plugin:menu|popup",
       {{"rid", image}},
       "plugin:menu|popup: resource " + std::to_string(image) +
           " is an image, not a menu or submenu"},
      {"plugin:menu|popup",
       {{"rid", menu}, {"label", 5}},
       R"(plugin:menu|popup: "label" is not a string)"},
      {"plugin:menu|popup",
       {{"rid", menu}, {"label", "nowhere"}},
       R"(plugin:menu|popup: there is no window labelled "nowhere")"},
      {"plugin:menu|popup",
       {{"rid", menu}, {"at", {{"x", 1}}}},
       R"(plugin:menu|popup: "at" is not a position {x, y})"},
      {"plugin:menu|popup",
       {{"rid", menu}, {"at", {{"x", "1"}, {"y", 2}}}},
       R"(plugin:menu|popup: "at" is not a position {x, y})"},
      {"plugin:menu|popup",
       {{"rid", menu}, {"at", 3}},
       R"(plugin:menu|popup: "at" is not a position {x, y})"},
      {"plugin:menu|popup",
       {{"rid", menu}, {"label", "other"}},
       R"(plugin:menu|popup: the window "other" is not shown)"},
      {"plugin:menu|set_as_window_menu",
       {{"rid", menu}, {"label", 3}},
       R"(plugin:menu|set_as_window_menu: "label" is not a string)"},
      {"plugin:menu|set_as_window_menu",
       {{"rid", menu}, {"label", "nowhere"}},
       R"(plugin:menu|set_as_window_menu: there is no window labelled "nowhere")"},
      {"plugin:menu|set_as_window_menu",
       {{"rid", 99999}},
       "plugin:menu|set_as_window_menu: resource 99999 does not exist (or was closed)"},
      {"plugin:menu|set_as_app_menu",
       {{"rid", "x"}},
       R"(plugin:menu|set_as_app_menu: "rid" is not a non-negative integer)"},
      {"plugin:resources|close",
       {{"rid", 99999}},
       "plugin:resources|close: resource 99999 does not exist (or was closed)"},
  };
  // ASSERT stops the test at the first row that succeeds, because there is no error to read then.
  // The rows share one Ui, so none of them may disturb the menu or the image that later rows name.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + " " + row.args.dump());
    auto r = ui.call("main", row.command, row.args);
    ASSERT_FALSE(r.ok()) << r.value().dump();
    EXPECT_EQ(r.error().message, row.error);
  }
  // The file's trouble goes to the log, not to the page.
  EXPECT_EQ(ui.log->back(),
            R"(ui|plugin:image|from_path: "/no/such.png": No such file or directory)");
  // The refused popups must be turned down before the back-end is asked to show anything, so its
  // record has to be empty after all the rows.
  EXPECT_TRUE(ui.ui().popups.empty());
  // macOS's menu roles answer null.
  EXPECT_EQ(ui.ok("main", "plugin:menu|set_as_help_menu_for_nsapp", {{"rid", 1}}), Json(nullptr));
  EXPECT_EQ(ui.ok("main", "plugin:menu|set_as_windows_menu_for_nsapp"), Json(nullptr));
}

TEST(UiPlugins, DecodedImagesBecomeResourcesOfTheCaller) {
  Ui ui;
  // The back-end's table is keyed by the raw bytes, so the three letters sent below select this
  // image. Two pixels by one at four bytes each make the eight values.
  ui.ui().images_from_bytes["PNG"] = *ui::make_image({1, 2, 3, 4, 5, 6, 7, 8}, 2, 1);
  ui.ui().images_from_files["/icons/a.png"] = *ui::make_image({9, 9, 9, 9}, 1, 1);
  Json bytes = ui.ok("main", "plugin:image|from_bytes", {{"bytes", Json::array({'P', 'N', 'G'})}});
  EXPECT_EQ(bytes["width"], 2);
  EXPECT_EQ(bytes["height"], 1);
  EXPECT_EQ(ui.ok("main", "plugin:image|rgba", {{"rid", bytes["rid"]}}),
            Json::array({1, 2, 3, 4, 5, 6, 7, 8}));
  Json file = ui.ok("main", "plugin:image|from_path", {{"path", "/icons/a.png"}});
  EXPECT_EQ(ui.ok("main", "plugin:image|size", {{"rid", file["rid"]}}),
            (Json{{"width", 1}, {"height", 1}}));
  // Another web view does not reach them.
  auto r = ui.call("other", "plugin:image|size", {{"rid", file["rid"]}});
  EXPECT_FALSE(r.ok());
}

// The menu is made by "main" but shown in "other", so the recorded window must come from the
// "label" argument and not from the caller.
TEST(UiPlugins, APopupIsShownWithItsItemsAtAClampedPlace) {
  struct Row {
    const char* name;
    Json at;
    std::optional<ui::MenuPoint> expected;
  };
  // This is 2 to the power of 31, one more than a signed 32-bit integer can hold. Together with
  // 1e300 it checks that the place is limited before it becomes an integer, as converting such a
  // value directly would be undefined.
  const double big = 2147483648.0;
  // Fractions go to the nearest integer: 10.6 becomes 11 and -0.4 becomes 0. Values too far out
  // are held to 16384 either way, each axis by itself. A null place stands for a call without
  // "at", which must reach the back-end as no place at all.
  const Row rows[] = {
      {"in the web view", {{"x", 80}, {"y", 60}}, ui::MenuPoint{80, 60}},
      {"rounded", {{"x", 10.6}, {"y", -0.4}}, ui::MenuPoint{11, 0}},
      {"far right and down", {{"x", big}, {"y", 1e300}}, ui::MenuPoint{16384, 16384}},
      {"far left, far down", {{"x", -1e300}, {"y", big}}, ui::MenuPoint{-16384, 16384}},
      {"at the pointer", nullptr, std::nullopt},
  };
  // Each row gets a fresh Ui, so that exactly one popup is on record and last() can't be that of
  // an earlier row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ui ui;
    const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
    Json args = {{"rid", menu}, {"label", "other"}};
    if (!row.at.is_null())
      args["at"] = row.at;
    EXPECT_EQ(ui.ok("main", "plugin:menu|popup", args), Json(nullptr));
    ASSERT_EQ(ui.ui().popups.size(), 1u);
    const HeadlessUi::Popup& popup = ui.ui().popups.back();
    EXPECT_EQ(popup.window, "other");
    // Items without an id of their own go by their rid.
    const std::vector<ui::ItemPtr>& items = popup.items;
    ASSERT_EQ(items.size(), 6u);
    // The three entries without an id sit at 2, 4 and 5. If the separator has rid 7, say, its id
    // is the text "7"; the expected list is therefore built from the rids of the items themselves.
    EXPECT_EQ(ids(items), (std::vector<std::string>{"first", "wrap", std::to_string(items[2]->rid),
                                                    "off", std::to_string(items[4]->rid),
                                                    std::to_string(items[5]->rid)}));
    // Asserted, not expected, because the lines below read the place and may do so only when both
    // sides have one.
    ASSERT_EQ(popup.at.has_value(), row.expected.has_value());
    if (row.expected) {
      EXPECT_EQ(popup.at->x, row.expected->x);
      EXPECT_EQ(popup.at->y, row.expected->y);
    }
  }
}

TEST(UiPlugins, AChosenItemReachesOnlyTheWebViewThatMadeTheMenu) {
  struct Row {
    const char* item;
    std::optional<Json> event;  // what "main" receives; nothing reaches "other"
    std::vector<std::string> predefined;
  };
  // "wrap" starts unchecked, so choosing it reports true. The disabled "off" sends nothing even if
  // the back-end says it was chosen. "minimize" sends no event either: it acts on "other", the
  // window the popup was shown in, not on the menu's maker.
  const Row rows[] = {
      {"first", Json{{"id", "first"}}, {}},
      {"wrap", Json{{"id", "wrap"}, {"checked", true}}, {}},
      {"off", std::nullopt, {}},
      {"minimize", std::nullopt, {"other|minimize"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    Ui ui;
    const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
    // Made by "main", shown in "other".
    ui.ok("main", "plugin:menu|popup", {{"rid", menu}, {"label", "other"}});
    const HeadlessUi::Popup& popup = ui.ui().popups.back();
    // "minimize" is the row's name and not an id, since predefined items go by their rid; it is
    // fetched by its position in menu_args instead.
    ui::ItemPtr item =
        std::string_view(row.item) == "minimize" ? popup.items[4] : ui.item(popup.items, row.item);
    ASSERT_TRUE(item);
    // Plays the part of the user's choice. No checked state is passed along, so for "wrap" the new
    // state has to be worked out from the model, which flips false to true.
    popup.chosen(item, std::nullopt);
    // Events are delivered by the loop. Without this the lists would be read too early, and the
    // checks that nothing arrived would prove little.
    ui.backend().run_until_idle();
    EXPECT_TRUE(ui.events("other").empty());
    EXPECT_EQ(ui.ui().predefined, row.predefined);
    if (!row.event) {
      EXPECT_TRUE(ui.events("main").empty());
      continue;
    }
    ASSERT_EQ(ui.events("main").size(), 1u);
    EXPECT_EQ(ui.events("main")[0].event, "menu:activated");
    Json expected = *row.event;
    expected["rid"] = item->rid;
    EXPECT_EQ(ui.events("main")[0].payload, expected);
  }
  // Quitting is tried apart from the rows, as it is recorded as a request to the back-end and not
  // in the list of predefined actions. Item 5 is "quit" in menu_args.
  Ui ui;
  const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
  ui.ok("main", "plugin:menu|popup", {{"rid", menu}});
  ui.ui().popups.back().chosen(ui.ui().popups.back().items[5], std::nullopt);
  ui.backend().run_until_idle();
  EXPECT_TRUE(ui.backend().quit_requested());
  EXPECT_TRUE(ui.events("main").empty());
}

TEST(UiPlugins, MenuBarsAndTraysFollowTheModelAndSendTheirEventsToTheirMaker) {
  Ui ui;
  const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
  // Null says that the window had no menu bar before. The same command near the end of the test
  // answers the rid of the menu it takes away.
  EXPECT_EQ(ui.ok("main", "plugin:menu|set_as_window_menu", {{"rid", menu}, {"label", "other"}}),
            Json(nullptr));
  ASSERT_TRUE(ui.ui().bars.contains("other"));
  EXPECT_EQ(ui.ui().bars["other"].builds, 1);
  // A change to the menu rebuilds the bar.
  ui.ok("main", "plugin:menu|append", {{"rid", menu}, {"item", {{"id", "new"}, {"text", "New"}}}});
  EXPECT_EQ(ui.ui().bars["other"].builds, 2);
  EXPECT_EQ(ui.ui().bars["other"].items.back()->id, "new");
  // Toggling a check item in the bar rebuilds it once the menu has closed, not from inside it.
  HeadlessUi::Bar& bar = ui.ui().bars["other"];
  // Here the back-end reports the new state itself, unlike the popup test. The count must still be
  // 2 right after the call and reach 3 only when the loop has run.
  bar.chosen(ui.item(bar.items, "wrap"), true);
  EXPECT_EQ(ui.ui().bars["other"].builds, 2);
  // Advancing by nothing runs what is already due without moving the clock, so the rebuild must
  // have been put off to the next turn of the loop and not by some delay.
  ui.backend().advance(std::chrono::milliseconds(0));
  EXPECT_EQ(ui.ui().bars["other"].builds, 3);
  ASSERT_EQ(ui.events("main").size(), 1u);
  EXPECT_EQ(ui.events("main")[0].payload["checked"], true);

  const uint64_t tray = ui.ok("main", "plugin:tray|new", {{"id", "t"}, {"menu", menu}})["rid"];
  ASSERT_TRUE(ui.ui().trays.contains(tray));
  // The revision is compared by growth, not by an exact number, so the test doesn't depend on how
  // many refreshes a single change causes.
  const uint64_t shown_at = ui.ui().trays[tray].revision;
  ui.ok("main", "plugin:tray|set_title", {{"rid", tray}, {"title", "T"}});
  EXPECT_GT(ui.ui().trays[tray].revision, shown_at);
  EXPECT_EQ(ui.ui().trays[tray].tray->title, "T");
  // The back-end reports just what happened. The tray's id and rid are added on the way to the
  // page, which is why the payload checked below has two more members than this one.
  ui.ui().trays[tray].input(Json{{"kind", "scroll"}, {"delta", 3}, {"orientation", "vertical"}});
  // The item is taken from the tray's own menu. It is the same menu that the bar shows, and its
  // events go to "main" by either route.
  ui.ui().trays[tray].chosen(ui.item(ui.ui().trays[tray].tray->menu->items, "first"), std::nullopt);
  ui.backend().run_until_idle();
  // Three in order: the check item toggled in the bar, the scroll on the tray, and the item chosen
  // from the tray's menu.
  ASSERT_EQ(ui.events("main").size(), 3u);
  EXPECT_EQ(ui.events("main")[1].event, "tray:event");
  EXPECT_EQ(ui.events("main")[1].payload, (Json{{"kind", "scroll"},
                                                {"delta", 3},
                                                {"orientation", "vertical"},
                                                {"id", "t"},
                                                {"rid", tray}}));
  EXPECT_EQ(ui.events("main")[2].payload["id"], "first");
  EXPECT_TRUE(ui.events("other").empty());

  // The bar goes on request, answering the menu it showed; the tray when it is removed.
  EXPECT_EQ(ui.ok("main", "plugin:menu|set_as_window_menu", {{"rid", nullptr}, {"label", "other"}}),
            Json(menu));
  EXPECT_FALSE(ui.ui().bars.contains("other"));
  ui.ok("main", "plugin:tray|remove_by_id", {{"id", "t"}});
  EXPECT_TRUE(ui.ui().trays.empty());
}

TEST(UiPlugins, AWindowsResourcesGoWithIt) {
  Ui ui;
  const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
  // Without a "label" the command applies to the caller's own window, hence the check for a bar of
  // "main" further down.
  ui.ok("main", "plugin:menu|set_as_window_menu", {{"rid", menu}});
  const uint64_t tray = ui.ok("main", "plugin:tray|new", {{"menu", menu}})["rid"];
  // The counterpart that must survive: a menu of the other web view, already on show as a popup
  // when "main" goes.
  const uint64_t kept = ui.ok("other", "plugin:menu|new", menu_args())["rid"];
  ui.ok("other", "plugin:menu|popup", {{"rid", kept}, {"label", "other"}});
  ASSERT_TRUE(ui.ui().trays.contains(tray));

  // One call has to clear away three things: the window is reported gone once, its tray
  // disappears, and so does its menu bar. No page command asks for any of it.
  ui.backend().destroy("main");
  EXPECT_EQ(ui.ui().windows_gone, std::vector<std::string>{"main"});
  EXPECT_FALSE(ui.ui().trays.contains(tray));
  EXPECT_FALSE(ui.ui().bars.contains("main"));
  // Later changes do not bring the tray back.
  ui.ok("other", "plugin:menu|append", {{"rid", kept}, {"item", {{"text", "x"}}}});
  EXPECT_TRUE(ui.ui().trays.empty());
  // The other web view keeps what it made.
  EXPECT_EQ(ui.ok("other", "plugin:menu|items", {{"rid", kept}}).size(), 7u);
  // The popup was shown before "main" was destroyed. Choosing from it afterwards shows that the
  // route back to "other" is still intact.
  ui.ui().popups.back().chosen(ui.item(ui.ui().popups.back().items, "first"), std::nullopt);
  ui.backend().run_until_idle();
  ASSERT_EQ(ui.events("other").size(), 1u);
  EXPECT_EQ(ui.events("other")[0].payload["id"], "first");
}

TEST(ImagePlugin, NewRgbaAndSizeRoundTripBothEncodings) {
  Ui ui;
  Page page(ui, "main");
  // The same eight bytes serve as 2 by 1 and as 1 by 2 pixels, so size has to report what was
  // given and can't derive it from the length. Values above 127 would show up any signed handling
  // of bytes.
  std::vector<uint8_t> pixels = {1, 2, 3, 4, 250, 251, 252, 253};
  Json made = page.ok("image", "new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
  Json from_text =
      page.ok("image", "new", {{"rgba", ui::encode_base64(pixels)}, {"width", 1}, {"height", 2}});
  EXPECT_NE(made["rid"], from_text["rid"]);
  EXPECT_EQ(page.ok("image", "rgba", {{"rid", made["rid"]}}), Json(pixels));
  EXPECT_EQ(page.ok("image", "rgba", {{"rid", from_text["rid"]}, {"encoding", "base64"}}),
            ui::encode_base64(pixels));
  EXPECT_EQ(page.ok("image", "size", {{"rid", from_text["rid"]}}),
            (Json{{"width", 1}, {"height", 2}}));

  // The message points at the offending element by its index, counted from zero: 300 stands at
  // index 2.
  EXPECT_NE(page.error("image", "new", {{"rgba", {1, 2, 300, 4}}, {"width", 1}, {"height", 1}})
                .find("\"rgba\"[2] is not a byte"),
            std::string::npos);
  EXPECT_NE(page.error("image", "new", {{"rgba", "!!"}, {"width", 1}, {"height", 1}})
                .find("invalid base64"),
            std::string::npos);
  // Width 3 by height 1 at four bytes a pixel needs 12 bytes, but 8 are given. The length has to
  // fit exactly.
  EXPECT_NE(page.error("image", "new", {{"rgba", pixels}, {"width", 3}, {"height", 1}})
                .find("has 12 bytes, not 8"),
            std::string::npos);
}

TEST(ResourcesPlugin, IdsAreNeverReusedAndTablesArePerWebView) {
  Ui ui;
  Page main(ui, "main"), other(ui, "other");
  Json image = {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}};
  // The id is closed at once and another image made, which is when a table that fills its gaps
  // would hand out the same number again. A page holding the old id would then reach the wrong
  // resource.
  uint64_t first = main.ok("image", "new", image)["rid"];
  main.ok("resources", "close", {{"rid", first}});
  uint64_t second = main.ok("image", "new", image)["rid"];
  EXPECT_NE(first, second);
  // A closed id stays dead, in size, rgba and close alike.
  for (std::string_view cmd : {"size", "rgba"})
    EXPECT_EQ(main.error("image", cmd, {{"rid", first}}),
              "plugin:image|" + std::string(cmd) + ": resource " + std::to_string(first) +
                  " does not exist (or was closed)");
  EXPECT_NE(main.error("resources", "close", {{"rid", first}}).find("does not exist"),
            std::string::npos);
  // Another web view cannot reach the resource; its own ids still count past it.
  EXPECT_NE(other.error("image", "size", {{"rid", second}}).find("does not exist"),
            std::string::npos);
  // Greater, not just different: ids come from one sequence across the web views, so a number seen
  // in one is not given to a resource of another.
  uint64_t third = other.ok("image", "new", image)["rid"];
  EXPECT_GT(third, second);
  // A web view that goes takes its resources along: a new window of the same label does not
  // reach them.
  ui.backend().destroy("main");
  ui.build("main");
  EXPECT_NE(main.error("image", "size", {{"rid", second}}).find("does not exist"),
            std::string::npos);
  other.ok("image", "size", {{"rid", third}});
  // Wrong kinds name both.
  uint64_t menu = other.ok("menu", "new", Json::object())["rid"];
  EXPECT_EQ(other.error("image", "size", {{"rid", menu}}),
            "plugin:image|size: resource " + std::to_string(menu) + " is a menu, not an image");
  // A negative id is refused as an argument before any lookup, so the message differs from the one
  // for an id that was closed.
  EXPECT_NE(other.error("resources", "close", {{"rid", -1}}).find("not a non-negative integer"),
            std::string::npos);
}

// Gives each test a fresh shell and a menu made by "main". The Ui is declared before the Page
// because members are built in that order and the Page binds a reference to it.
class MenuTest : public testing::Test {
 protected:
  Ui ui;
  Page page{ui, "main"};
  uint64_t menu = 0;

  // The tests count on this order: "open" at 0, the separator at 1, "wrap" at 2, the submenu
  // "more" at 3 and the predefined copy at 4. "deep" lies one level down, to tell a lookup in the
  // tree from one in the top list.
  void SetUp() override {
    Json made = page.ok("menu", "new", Json::parse(R"({"id": "app", "items": [
        {"id": "open", "text": "Open", "accelerator": "CmdOrCtrl+O"},
        {"kind": "separator"},
        {"kind": "check", "id": "wrap", "text": "Wrap", "checked": true},
        {"kind": "submenu", "id": "more", "text": "More",
         "items": [{"id": "deep", "text": "Deep", "enabled": false}]},
        {"kind": "predefined", "item": "copy"}]})"));
    EXPECT_EQ(made["id"], "app");
    menu = made["rid"];
  }
  Json item(std::string_view id) { return page.ok("menu", "get", {{"rid", menu}, {"id", id}}); }
};

TEST_F(MenuTest, DescribesItsTree) {
  Json items = page.ok("menu", "items", {{"rid", menu}});
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0]["accelerator"], "CmdOrCtrl+O");
  EXPECT_EQ(items[1]["kind"], "separator");
  EXPECT_EQ(items[2]["checked"], true);
  EXPECT_EQ(items[3]["items"][0]["id"], "deep");
  // No text was given for this item; the label comes from the predefined kind, while "item" still
  // names the kind itself.
  EXPECT_EQ(items[4]["text"], "Copy");
  EXPECT_EQ(items[4]["item"], "copy");
  // get looks into submenus; an unknown id is null, not an error.
  EXPECT_EQ(item("deep")["enabled"], false);
  EXPECT_TRUE(item("nothing").is_null());
}

TEST_F(MenuTest, ItemsChangeThroughTheirIds) {
  const uint64_t wrap = item("wrap")["rid"];
  const uint64_t open = item("open")["rid"];
  // Shown as a bar, the menu is rebuilt by a change and not by a question.
  page.ok("menu", "set_as_window_menu", {{"rid", menu}});
  // Taken after the bar is set, so the check below counts the change alone: setting the state adds
  // one build, and asking for it right after adds none.
  const int before = ui.ui().bars["main"].builds;
  page.ok("menu", "set_checked", {{"rid", wrap}, {"checked", false}});
  EXPECT_EQ(page.ok("menu", "is_checked", {{"rid", wrap}}), false);
  EXPECT_EQ(ui.ui().bars["main"].builds, before + 1);
  page.ok("menu", "set_text", {{"rid", open}, {"text", "Open…"}});
  EXPECT_EQ(page.ok("menu", "text", {{"rid", open}}), "Open…");
  page.ok("menu", "set_enabled", {{"rid", open}, {"enabled", false}});
  EXPECT_EQ(page.ok("menu", "is_enabled", {{"rid", open}}), false);
  // Null takes the accelerator away. The described item then lacks the member altogether, in place
  // of holding a null.
  page.ok("menu", "set_accelerator", {{"rid", open}, {"accelerator", nullptr}});
  EXPECT_FALSE(item("open").contains("accelerator"));

  EXPECT_NE(page.error("menu", "is_checked", {{"rid", open}}).find("is not a check item"),
            std::string::npos);
  EXPECT_NE(page.error("menu", "set_accelerator", {{"rid", open}, {"accelerator", "Ctrl+Nope"}})
                .find("unknown key"),
            std::string::npos);
  EXPECT_NE(page.error("menu", "set_checked", {{"rid", wrap}, {"checked", "yes"}})
                .find("\"checked\" is not a boolean"),
            std::string::npos);
  // A menu's own rid is refused here: the text commands work on items, and the message names both
  // the kind found and the kind wanted.
  EXPECT_NE(page.error("menu", "text", {{"rid", menu}}).find("is a menu, not a menu item"),
            std::string::npos);
}

TEST_F(MenuTest, AppendPrependInsertRemove) {
  const uint64_t more = item("more")["rid"];
  // A submenu is a container too.
  page.ok("menu", "append", {{"rid", more}, {"items", {{{"id", "last"}, {"text", "Last"}}}}});
  // A single "item" is accepted as well as a list of "items". "first" now leads the menu and the
  // others each move down by one.
  page.ok("menu", "prepend", {{"rid", menu}, {"item", {{"id", "first"}, {"text", "First"}}}});
  // After the prepend the menu starts with "first", "open" and the separator. Inserting at 2 puts
  // "mid" before the separator, so it ends up at index 2 itself.
  page.ok("menu", "insert",
          {{"rid", menu}, {"position", 2}, {"items", {{{"id", "mid"}, {"text", "Mid"}}}}});
  // Asks the plug-in for the list each time, so every check sees the menu as it is at that moment.
  // It hides the function of the same name above, which works on the back-end's items.
  auto ids = [&](uint64_t rid) {
    std::vector<std::string> out;
    for (const Json& i : page.ok("menu", "items", {{"rid", rid}}))
      out.push_back(i["id"]);
    return out;
  };
  EXPECT_EQ(ids(menu).front(), "first");
  EXPECT_EQ(ids(menu)[2], "mid");
  EXPECT_EQ(ids(more), (std::vector<std::string>{"deep", "last"}));
  EXPECT_NE(
      page.error("menu", "insert", {{"rid", menu}, {"position", 99}, {"items", {{{"text", "x"}}}}})
          .find("past the end"),
      std::string::npos);

  // An item can move: remove it from one menu and append it, by its rid, to another.
  const uint64_t mid = item("mid")["rid"];
  page.ok("menu", "remove", {{"rid", menu}, {"item", mid}});
  page.ok("menu", "append", {{"rid", more}, {"items", {{{"rid", mid}}}}});
  EXPECT_EQ(ids(more).back(), "mid");
  // By now "mid" sits in "more", which is itself inside this menu. Removal still fails, so it
  // looks at the direct items alone, whereas "get" searches the submenus too.
  EXPECT_NE(page.error("menu", "remove", {{"rid", menu}, {"item", mid}}).find("is not in menu"),
            std::string::npos);

  // The removed item is described in the answer. A position past the end answers null here, though
  // the same mistake is an error for insert.
  EXPECT_EQ(page.ok("menu", "remove_at", {{"rid", menu}, {"position", 0}})["id"], "first");
  EXPECT_TRUE(page.ok("menu", "remove_at", {{"rid", menu}, {"position", 50}}).is_null());

  // A submenu may not end up inside itself.
  EXPECT_NE(page.error("menu", "append", {{"rid", more}, {"items", {{{"rid", more}}}}})
                .find("cannot hold itself"),
            std::string::npos);
}

TEST_F(MenuTest, ClosingAMenuKeepsWhatItHoldsUsable) {
  // The rid has to be fetched first: finding an item by its id goes through the menu, which is
  // closed in the next step.
  const uint64_t open = item("open")["rid"];
  page.ok("resources", "close", {{"rid", menu}});
  EXPECT_NE(page.error("menu", "items", {{"rid", menu}}).find("does not exist"), std::string::npos);
  // The item has its own id; it lives on until it is closed too.
  EXPECT_EQ(page.ok("menu", "text", {{"rid", open}}), "Open");
  page.ok("resources", "close", {{"rid", open}});
  EXPECT_NE(page.error("menu", "text", {{"rid", open}}).find("does not exist"), std::string::npos);
}

TEST(MenuPlugin, IconItemsHoldTheirImage) {
  Ui ui;
  Page page(ui, "main");
  uint64_t image =
      page.ok("image", "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}})["rid"];
  uint64_t menu = page.ok(
      "menu", "new",
      {{"items", {{{"kind", "icon"}, {"id", "i"}, {"text", "I"}, {"icon", image}}}}})["rid"];
  // The image's id is given up while the item still shows it. The item must keep hold of the
  // picture itself, not of the id, for its size to be reported below.
  page.ok("resources", "close", {{"rid", image}});
  Json items = page.ok("menu", "items", {{"rid", menu}});
  EXPECT_EQ(items[0]["icon"], (Json{{"width", 1}, {"height", 1}}));
  // The closed id can't be used to set an icon again, even though the item still has that very
  // image.
  EXPECT_NE(page.error("menu", "set_icon", {{"rid", items[0]["rid"]}, {"icon", image}})
                .find("does not exist"),
            std::string::npos);
  page.ok("menu", "set_icon", {{"rid", items[0]["rid"]}, {"icon", nullptr}});
  EXPECT_TRUE(page.ok("menu", "items", {{"rid", menu}})[0]["icon"].is_null());
}

TEST(MenuPlugin, DefaultHasTheUsualSubmenus) {
  Ui ui;
  Page page(ui, "main");
  // The default menu is made and listed in one expression; the rid from the inner call is all that
  // ties the two together.
  Json items =
      page.ok("menu", "items", {{"rid", page.ok("menu", "create_default", Json::object())["rid"]}});
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]["text"], "File");
  EXPECT_EQ(items[1]["items"][4]["item"], "copy");
}

TEST(TrayPlugin, StateAndIdsPerWebView) {
  Ui ui;
  Page page(ui, "main"), other(ui, "other");
  uint64_t menu = page.ok("menu", "new", {{"items", {{{"text", "x"}}}}})["rid"];
  Json made = page.ok("tray", "new", {{"id", "t"}, {"title", "T"}, {"menu", menu}});
  EXPECT_EQ(made["id"], "t");
  // A tray id may be used once per web view. The second attempt is refused and leaves the first
  // tray in place, as the lookup on the next line shows.
  EXPECT_NE(page.error("tray", "new", {{"id", "t"}}).find("exists already"), std::string::npos);
  // The answer is the bare rid, not an object like the one that "new" returns.
  EXPECT_EQ(page.ok("tray", "get_by_id", {{"id", "t"}}), made["rid"]);
  EXPECT_TRUE(other.ok("tray", "get_by_id", {{"id", "t"}}).is_null());

  page.ok("tray", "set_tooltip", {{"rid", made["rid"]}, {"tooltip", "tip"}});
  page.ok("tray", "set_visible", {{"rid", made["rid"]}, {"visible", false}});
  // The command is given the flag without an icon, and the flag alone must take effect.
  page.ok("tray", "set_icon_with_as_template", {{"rid", made["rid"]}, {"as_template", true}});
  ASSERT_TRUE(ui.ui().trays.contains(made["rid"]));
  // Points at the plug-in's own tray, so the check after set_menu sees the change without fetching
  // it again. It is not read once the tray has been removed.
  const ui::Tray* tray = ui.ui().trays[made["rid"]].tray;
  EXPECT_EQ(tray->tooltip, "tip");
  EXPECT_FALSE(tray->visible);
  EXPECT_TRUE(tray->icon_as_template);
  EXPECT_EQ(tray->menu->rid, menu);
  page.ok("tray", "set_menu", {{"rid", made["rid"]}, {"menu", nullptr}});
  EXPECT_EQ(tray->menu, nullptr);

  page.ok("tray", "remove_by_id", {{"id", "t"}});
  EXPECT_TRUE(page.ok("tray", "get_by_id", {{"id", "t"}}).is_null());
  EXPECT_NE(page.error("tray", "remove_by_id", {{"id", "t"}}).find("no tray"), std::string::npos);
  // Removing by id has to end the resource too, so the old rid is as dead as one that was closed.
  EXPECT_NE(page.error("tray", "set_title", {{"rid", made["rid"]}, {"title", "x"}})
                .find("does not exist"),
            std::string::npos);
}

}  // namespace
}  // namespace platform::headless
