// The image, menu, tray and resources families on the headless back-end: their argument errors,
// popups and menu bars as the back-end is asked to show them, where a chosen item's event goes,
// and what goes when a window goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/access/resolve.h"
#include "platform/headless/headless_backend.h"

namespace platform::headless {
namespace {

// These tables hold the commands of each family without the "plugin:<family>|" prefix. grant_all
// grants exactly what they list and the first test calls each entry, so a new command has to be
// added here to be covered by either.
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

// Every command of the four families (and listening for events) granted to local content.
std::shared_ptr<const access::CommandAccessTable> grant_all() {
  Json catalogue = Json::object();
  // Gives a component a single permission, "allow-all", that allows the listed commands and denies
  // none. The capability below refers to it with the component's name in front, so "core:image" is
  // granted through "core:image:allow-all".
  auto component = [&](const std::string& name, Json commands) {
    catalogue[name] = {
        {"permissions",
         Json::array({Json{{"identifier", "allow-all"},
                           {"commands", {{"allow", commands}, {"deny", Json::array()}}}}})}};
  };
  auto list = [](std::span<const std::string_view> names) {
    Json out = Json::array();
    for (std::string_view name : names)
      out.push_back(name);
    return out;
  };
  component("core:image", list(kImage));
  component("core:menu", list(kMenu));
  component("core:tray", list(kTray));
  component("core:resources", list(kResources));
  component("core:event", Json::array({"listen"}));
  // The JSON text needs a variable of its own, since the array below only holds a view of it and
  // the text must live until resolve_json has read it. Both test windows get the same grants, so a
  // refusal to just one of them does not come from this table.
  const std::string capability =
      Json{{"identifier", "all"},
           {"windows", Json::array({"*"})},
           {"local", true},
           {"permissions",
            Json::array({"core:image:allow-all", "core:menu:allow-all", "core:tray:allow-all",
                         "core:resources:allow-all", "core:event:allow-all"})}}
          .dump();
  const std::string_view capabilities[] = {capability};
  // Names the capability by its "identifier"; the two strings have to match.
  const std::vector<std::string> enabled{"all"};
  auto table = access::resolve_json(catalogue.dump(), capabilities, enabled);
  EXPECT_TRUE(table) << table.error().message;
  // On failure the message is already noted as a test failure, and the caller gets a null table.
  return table ? *table : nullptr;
}

// Six items whose order the tests rely on: "minimize" is at index 4 and "quit" at index 5. The
// separator and the two predefined items (indices 2, 4 and 5) have no id here, so tests reach them
// by index. "off" is disabled, and "wrap" is a check item that does not say it is checked.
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
  // Shared with the log sink, which outlives this pointer: members are destroyed in reverse order,
  // so log goes before app. The sink's own reference keeps the vector alive for anything logged
  // while the shell shuts down.
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

  Ui() {
    Builder builder;
    // Each record becomes "target|message", the form in which the argument test compares the last
    // line.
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
    for (const char* label : {"main", "other"}) {
      WindowDefinition definition;
      definition.label = label;
      EXPECT_TRUE(app.shell->build_window(definition, {}));
    }
    // Finishes what building the windows may have posted before the pages make their first calls.
    backend().run_until_idle();
    // Both pages listen for both events. Without the listeners in "other", a check that it
    // received nothing would hold even if events were sent to the wrong web view.
    for (const char* label : {"main", "other"})
      for (const char* event : {"menu:activated", "tray:event"})
        ok(label, "plugin:event|listen",
           {{"event", event}, {"target", {{"kind", "Webview"}, {"label", label}}}, {"handler", 1}});
  }

  HeadlessBackend& backend() { return *app.backend; }
  HeadlessUi& ui() { return app.backend->ui_record; }
  // Refers into the window's own record, so the label must name a living window and the reference
  // must not be kept past its destruction.
  std::vector<ReceivedEvent>& events(const std::string& label) {
    return backend().window(label)->events;
  }
  // The answer has to arrive before the back-end's call returns. If none does, the test is marked
  // failed and an error result stands in, so callers can inspect the result in either case.
  CommandResult call(const std::string& label, const std::string& command, Json args) {
    auto answer = backend().call(label, command, std::move(args));
    EXPECT_TRUE(answer) << command << " was not answered";
    return answer ? std::move(*answer) : CommandResult(make_error("no answer"));
  }
  // For commands that must succeed: a failure is noted with its message and a null Json is
  // returned, while the test runs on.
  Json ok(const std::string& label, const std::string& command, Json args = Json::object()) {
    auto r = call(label, command, std::move(args));
    EXPECT_TRUE(r.ok()) << command << ": " << (r.ok() ? "" : r.error().message);
    return r.ok() ? r.value() : Json();
  }
  // Returns null after noting a failure, because ADD_FAILURE does not stop the test; a caller that
  // dereferences the item should assert it first. An item without an id of its own goes by its
  // rid, so it cannot be looked up here by a name such as "minimize".
  ui::ItemPtr item(const std::vector<ui::ItemPtr>& items, std::string_view id) {
    for (const ui::ItemPtr& item : items)
      if (item->id == id)
        return item;
    ADD_FAILURE() << "no item " << id;
    return nullptr;
  }
};

std::vector<std::string> ids(const std::vector<ui::ItemPtr>& items) {
  std::vector<std::string> out;
  for (const ui::ItemPtr& item : items)
    out.push_back(item->id);
  return out;
}

// Calls each command with no arguments. Many a command may rightly fail on that, so an error is
// accepted unless its text says that the family has no such command.
TEST(UiFamilies, EveryCommandOfTheCatalogueIsInTheFamiliesTables) {
  Ui ui;
  auto check = [&](std::string_view family, std::span<const std::string_view> names) {
    for (std::string_view name : names) {
      const std::string command = "plugin:" + std::string(family) + "|" + std::string(name);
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

// All rows share one Ui, menu and image. Every row must be refused with exactly the given text, so
// no row leaves anything behind that the next could trip over.
TEST(UiFamilies, ArgumentErrorsNameTheCommandAndTheArgument) {
  Ui ui;
  const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
  // One pixel takes four bytes, so 1 x 1 needs the four values given. The rid is a real resource
  // of the wrong kind, which lets a popup row tell "is an image, not a menu" from "does not
  // exist".
  const uint64_t image =
      ui.ok("main", "plugin:image|new",
            {{"rgba", Json::array({1, 2, 3, 4})}, {"width", 1}, {"height", 1}})["rid"];
  // Makes popup_menu answer false for "other" alone, which the row "is not shown" needs. The rows
  // about "label" and "at" expect to be refused for their arguments instead.
  ui.ui().offscreen.insert("other");
  struct Row {
    const char* command;
    Json args;
    std::string error;
  };
  // A null argument counts as missing, like an absent one. The string "AAAA" gets past the
  // argument check and fails only in decoding, because no image is scripted in this test. A
  // position needs both x and y as numbers: {x: 1}, {x: "1", y: 2} and 3 all give the same error.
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
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + " " + row.args.dump());
    auto r = ui.call("main", row.command, row.args);
    // Stops the whole test if a command succeeds, since the next line reads an error that would
    // not be there.
    ASSERT_FALSE(r.ok()) << r.value().dump();
    EXPECT_EQ(r.error().message, row.error);
  }
  // The file's trouble goes to the log, not to the page.
  EXPECT_EQ(ui.log->back(),
            R"(ui|plugin:image|from_path: "/no/such.png": No such file or directory)");
  // The refused popups left no record, not even the one for "other": popup_menu returns before it
  // stores anything when the window is off screen.
  EXPECT_TRUE(ui.ui().popups.empty());
  // macOS's menu roles answer null.
  EXPECT_EQ(ui.ok("main", "plugin:menu|set_as_help_menu_for_nsapp", {{"rid", 1}}), Json(nullptr));
  // Called without arguments, while the line above passes a rid; both answer null.
  EXPECT_EQ(ui.ok("main", "plugin:menu|set_as_windows_menu_for_nsapp"), Json(nullptr));
}

TEST(UiFamilies, DecodedImagesBecomeResourcesOfTheCaller) {
  Ui ui;
  // Pixels are four bytes each: 2 x 1 x 4 gives the eight values here, and 1 x 1 x 4 the four of
  // the next image.
  ui.ui().images_from_bytes["PNG"] = *ui::make_image({1, 2, 3, 4, 5, 6, 7, 8}, 2, 1);
  ui.ui().images_from_files["/icons/a.png"] = *ui::make_image({9, 9, 9, 9}, 1, 1);
  // The characters travel as the numbers 80, 78 and 71, and decode_image joins them into "PNG"
  // again to find the scripted image.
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
  // The same rid answered "main" just above and both windows hold the same grants, so the refusal
  // depends on who asks.
  EXPECT_FALSE(r.ok());
}

TEST(UiFamilies, APopupIsShownWithItsItemsAtAClampedPlace) {
  struct Row {
    const char* name;
    Json at;
    std::optional<ui::MenuPoint> expected;
  };
  // This is 2 to the power 31, one more than a signed 32-bit integer can hold. A position
  // converted before being clamped could come out with the wrong sign or value.
  const double big = 2147483648.0;
  // Coordinates are rounded to the nearest whole number, so 10.6 becomes 11 and -0.4 becomes 0,
  // and each axis is held between -16384 and 16384 on its own: x = -1e300 with y = 2147483648
  // gives {-16384, 16384}.
  const Row rows[] = {
      {"in the web view", {{"x", 80}, {"y", 60}}, ui::MenuPoint{80, 60}},
      {"rounded", {{"x", 10.6}, {"y", -0.4}}, ui::MenuPoint{11, 0}},
      {"far right and down", {{"x", big}, {"y", 1e300}}, ui::MenuPoint{16384, 16384}},
      {"far left, far down", {{"x", -1e300}, {"y", big}}, ui::MenuPoint{-16384, 16384}},
      {"at the pointer", nullptr, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh shell for each row, so that exactly one popup is on record below.
    Ui ui;
    const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
    Json args = {{"rid", menu}, {"label", "other"}};
    // A null row leaves "at" out altogether, which asks for a popup at the pointer and reaches the
    // back-end as an empty optional.
    if (!row.at.is_null())
      args["at"] = row.at;
    EXPECT_EQ(ui.ok("main", "plugin:menu|popup", args), Json(nullptr));
    ASSERT_EQ(ui.ui().popups.size(), 1u);
    const HeadlessUi::Popup& popup = ui.ui().popups.back();
    EXPECT_EQ(popup.window, "other");
    // Items without an id of their own go by their rid.
    const std::vector<ui::ItemPtr>& items = popup.items;
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(ids(items), (std::vector<std::string>{"first", "wrap", std::to_string(items[2]->rid),
                                                    "off", std::to_string(items[4]->rid),
                                                    std::to_string(items[5]->rid)}));
    // Asserted before the coordinates are read, as popup.at may be dereferenced only when it holds
    // a point.
    ASSERT_EQ(popup.at.has_value(), row.expected.has_value());
    if (row.expected) {
      EXPECT_EQ(popup.at->x, row.expected->x);
      EXPECT_EQ(popup.at->y, row.expected->y);
    }
  }
}

TEST(UiFamilies, AChosenItemReachesOnlyTheWebViewThatMadeTheMenu) {
  struct Row {
    const char* item;
    std::optional<Json> event;  // what "main" receives; nothing reaches "other"
    std::vector<std::string> predefined;
  };
  // "wrap" was unchecked, so choosing it reports checked as true. "off" is disabled and sends
  // nothing even though its callback is called. "minimize" sends no event either; it is run on
  // "other", the window that showed the popup, not on "main", which made the menu.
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
    // "minimize" is only the predefined action's name, not the item's id, so it is taken by its
    // index in menu_args.
    ui::ItemPtr item =
        std::string_view(row.item) == "minimize" ? popup.items[4] : ui.item(popup.items, row.item);
    ASSERT_TRUE(item);
    // Plays the user's choice. The empty second argument gives no new check state, yet the "wrap"
    // row expects checked to be true, so the toggling is done behind the callback and not by the
    // back-end.
    popup.chosen(item, std::nullopt);
    // Lets posted work finish first; otherwise an event on its way to the wrong window could be
    // missed by the checks that follow.
    ui.backend().run_until_idle();
    EXPECT_TRUE(ui.events("other").empty());
    EXPECT_EQ(ui.ui().predefined, row.predefined);
    if (!row.event) {
      EXPECT_TRUE(ui.events("main").empty());
      continue;
    }
    ASSERT_EQ(ui.events("main").size(), 1u);
    EXPECT_EQ(ui.events("main")[0].event, "menu:activated");
    // The rid is given out when the menu is made, so it cannot stand in the table and is added
    // here.
    Json expected = *row.event;
    expected["rid"] = item->rid;
    EXPECT_EQ(ui.events("main")[0].payload, expected);
  }
  Ui ui;
  const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
  ui.ok("main", "plugin:menu|popup", {{"rid", menu}});
  // Item 5 is "quit". It acts on the application, not on a window: the back-end is asked to quit
  // and the page hears nothing.
  ui.ui().popups.back().chosen(ui.ui().popups.back().items[5], std::nullopt);
  ui.backend().run_until_idle();
  EXPECT_TRUE(ui.backend().quit_requested());
  EXPECT_TRUE(ui.events("main").empty());
}

TEST(UiFamilies, MenuBarsAndTraysFollowTheModelAndSendTheirEventsToTheirMaker) {
  Ui ui;
  const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
  // The menu belongs to "main" while its bar sits in "other", so the checks below can tell the
  // maker of a menu from the window that shows it.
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
  // Here the back-end reports the new state itself, as true. A rebuild during this call would
  // assign bar.chosen, the very callback that is running, which is why the count must still be 2
  // right after it. The reference stays good across rebuilds because set_menu_bar reuses the map
  // entry.
  bar.chosen(ui.item(bar.items, "wrap"), true);
  EXPECT_EQ(ui.ui().bars["other"].builds, 2);
  // Moves the clock by nothing but fires the timers already due, and the delayed rebuild is among
  // them: builds goes from 2 to 3.
  ui.backend().advance(std::chrono::milliseconds(0));
  EXPECT_EQ(ui.ui().bars["other"].builds, 3);
  // The one event so far is the toggle; appending an item sent none.
  ASSERT_EQ(ui.events("main").size(), 1u);
  EXPECT_EQ(ui.events("main")[0].payload["checked"], true);

  const uint64_t tray = ui.ok("main", "plugin:tray|new", {{"id", "t"}, {"menu", menu}})["rid"];
  // Checked with contains, because reading trays[tray] would itself insert an empty record, whose
  // null tray pointer the lines below would follow.
  ASSERT_TRUE(ui.ui().trays.contains(tray));
  const uint64_t shown_at = ui.ui().trays[tray].revision;
  ui.ok("main", "plugin:tray|set_title", {{"rid", tray}, {"title", "T"}});
  // Only growth is required; how far the revision moves for one change is left open.
  EXPECT_GT(ui.ui().trays[tray].revision, shown_at);
  // The record points at the live model, so the new title shows without the tray being shown
  // again.
  EXPECT_EQ(ui.ui().trays[tray].tray->title, "T");
  // Plays a scroll on the tray and then a choice from its menu. With the earlier toggle as
  // events[0], the scroll must arrive as events[1] and the choice as events[2], three in all.
  ui.ui().trays[tray].input(Json{{"kind", "scroll"}, {"delta", 3}, {"orientation", "vertical"}});
  ui.ui().trays[tray].chosen(ui.item(ui.ui().trays[tray].tray->menu->items, "first"), std::nullopt);
  ui.backend().run_until_idle();
  ASSERT_EQ(ui.events("main").size(), 3u);
  EXPECT_EQ(ui.events("main")[1].event, "tray:event");
  // The input's own fields are passed on, with the tray's id and rid added so that the page can
  // tell which tray it was.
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
  // The record is erased by the icon's destructor, so an empty map shows that the handle has
  // really been let go.
  EXPECT_TRUE(ui.ui().trays.empty());
}

TEST(UiFamilies, AWindowsResourcesGoWithIt) {
  Ui ui;
  const uint64_t menu = ui.ok("main", "plugin:menu|new", menu_args())["rid"];
  ui.ok("main", "plugin:menu|set_as_window_menu", {{"rid", menu}});
  const uint64_t tray = ui.ok("main", "plugin:tray|new", {{"menu", menu}})["rid"];
  // Has the same item ids as the menu of "main" but is a resource of "other", so it must survive
  // when "main" goes.
  const uint64_t kept = ui.ok("other", "plugin:menu|new", menu_args())["rid"];
  ui.ok("other", "plugin:menu|popup", {{"rid", kept}, {"label", "other"}});
  // Makes sure the tray was there to begin with; otherwise its absence after the destruction would
  // prove nothing.
  ASSERT_TRUE(ui.ui().trays.contains(tray));

  ui.backend().destroy("main");
  // The whole list is compared, so the back-end must be told exactly once, and about this window
  // alone.
  EXPECT_EQ(ui.ui().windows_gone, std::vector<std::string>{"main"});
  EXPECT_FALSE(ui.ui().trays.contains(tray));
  EXPECT_FALSE(ui.ui().bars.contains("main"));
  // Later changes do not bring the tray back.
  ui.ok("other", "plugin:menu|append", {{"rid", kept}, {"item", {{"text", "x"}}}});
  // An icon that was still alive and updated would put its record back, since update reaches it
  // through operator[], which inserts a missing key.
  EXPECT_TRUE(ui.ui().trays.empty());
  // The other web view keeps what it made.
  EXPECT_EQ(ui.ok("other", "plugin:menu|items", {{"rid", kept}}).size(), 7u);
  // The popup was opened before "main" was destroyed and its callback must still work. Its item
  // list was copied when it was shown, so it lacks the item appended since, but "first" is in it.
  ui.ui().popups.back().chosen(ui.item(ui.ui().popups.back().items, "first"), std::nullopt);
  ui.backend().run_until_idle();
  ASSERT_EQ(ui.events("other").size(), 1u);
  EXPECT_EQ(ui.events("other")[0].payload["id"], "first");
}

}  // namespace
}  // namespace platform::headless
