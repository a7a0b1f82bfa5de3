// The shell's own start-up pieces on the headless back-end: set-up with its failures, the quick
// window's placement, the window commands over the bridge, the quick dictation shortcut, the
// main window's close rule, building the context, and the reports that cannot be saved.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "src/lib/close_rule.h"
#include "src/lib/context.h"
#include "src/navigation_guard.h"
#include "src/quick_shortcut.h"
#include "src/services.h"
#include "src/window_commands.h"
#include "src/window_setup.h"
#include "tessamo_config_data.h"

namespace {

using platform::Json;
using platform::LogicalPosition;
using platform::Monitor;
using platform::headless::HeadlessBackend;
using platform::headless::HeadlessWindow;
using platform::hotkey::Modifiers;
using platform::hotkey::Shortcut;
using platform::hotkey::ShortcutState;
using platform::url::Url;

// Serves as the site's address and as the base against which the quick window's page "quick" is
// resolved.
constexpr std::string_view kSite = "https://app.tessamo.ai/";

// Uses the configuration built into the program, so the window definitions the tests see are the
// real ones. A test that needs a different configuration changes the returned copy.
platform::Context test_context() {
  auto context = tessamo::build_context({tessamo::config::tessamo_conf(), kSite, {}, false});
  EXPECT_TRUE(context) << context.error().message;
  return std::move(*context);
}

// Width and x are physical pixels, while window positions are logical ones, so a scale other than
// 1 makes the two differ.
Monitor monitor(uint32_t width, double scale, int32_t x = 0) {
  Monitor m;
  m.size = {width, 1080};
  m.position = {x, 0};
  m.scale_factor = scale;
  return m;
}

// The shell assembled as run() assembles it, on the headless back-end, with set-up not yet run.
struct Shell {
  platform::headless::HeadlessApplication app;
  // Shared with the log sink inside the application, so a message can still be recorded whichever
  // of the two is destroyed first.
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

  HeadlessBackend& backend() { return *app.backend; }
  platform::App& shell() { return *app.shell; }
  HeadlessWindow* window(const std::string& label) { return app.backend->window(label); }
  // make_setup returns a function, which is run here directly so that its status reaches the test.
  // The quick window's base is a separate argument so that a test can pass one that cannot be
  // resolved.
  platform::Status set_up(std::string_view quick_base = kSite) {
    return tessamo::make_setup(*Url::parse(kSite), *Url::parse(quick_base))(shell());
  }
};

// Starts the loop but gives the builder no set-up step, so no window exists until the test calls
// set_up() or builds one itself.
std::unique_ptr<Shell> assemble(std::function<void(HeadlessBackend&)> configure = {},
                                platform::Context context = test_context()) {
  auto log = std::make_shared<std::vector<std::string>>();
  platform::Builder builder;
  tessamo::register_services(builder);
  builder.invoke_handler(tessamo::handle_window_command);
  builder.on_window_event(tessamo::main_window_close_rule);
  EXPECT_TRUE(builder.plugin("navigation", tessamo::make_navigation_plugin(*Url::parse(kSite))));
  // Flattens a record to "target|level|message", for example "tessamo_lib|warn|...". Levels other
  // than warn are all written as "other".
  builder.log_sink([log](const platform::LogRecord& record) {
    log->push_back(std::string(record.target) + "|" +
                   (record.level == platform::LogLevel::warn ? "warn" : "other") + "|" +
                   std::string(record.message));
  });
  auto app = platform::headless::make_headless_application(
      std::move(builder), std::move(context), [&](HeadlessBackend& backend) {
        // These are defaults. The test's configure runs after them and can therefore replace or
        // remove the folder and the monitors.
        backend.folders["Download"] = "/home/user/Downloads";
        backend.monitors_ = {monitor(1920, 1)};
        backend.primary_ = 0;
        if (configure)
          configure(backend);
      });
  EXPECT_TRUE(app) << app.error().message;
  auto shell = std::make_unique<Shell>(Shell{std::move(*app), log});
  shell->app.start_loop();
  return shell;
}

// For tests that expect set-up to succeed. Those that expect a failure use assemble() and look at
// the status themselves.
std::unique_ptr<Shell> set_up_shell(std::function<void(HeadlessBackend&)> configure = {}) {
  auto shell = assemble(std::move(configure));
  platform::Status status = shell->set_up();
  EXPECT_TRUE(status) << status.error().message;
  return shell;
}

TEST(SetUp, BuildsMainShownAndQuickHiddenAtItsPageThenRegistersTheShortcut) {
  auto shell = set_up_shell();
  HeadlessWindow* main = shell->window("main");
  HeadlessWindow* quick = shell->window("quick");
  // Both pointers are followed below, so a missing window has to end the test here.
  ASSERT_TRUE(main && quick);
  EXPECT_TRUE(main->visible);
  EXPECT_FALSE(quick->visible);
  EXPECT_FALSE(quick->definition().focusable);
  EXPECT_TRUE(quick->definition().always_on_top);
  EXPECT_TRUE(quick->definition().skip_taskbar);
  // Reload and find in page belong to the main window only.
  EXPECT_TRUE(main->definition().browser_keys);
  EXPECT_FALSE(quick->definition().browser_keys);
  EXPECT_EQ(main->loads, std::vector<std::string>{"https://app.tessamo.ai/"});
  // The hidden window's page waits until the first page has loaded.
  EXPECT_TRUE(quick->loads.empty());
  // Before this call only the main window has a load on record. Running the loop lets the first
  // page finish, which releases the quick window's page.
  shell->backend().run_until_idle();
  EXPECT_EQ(quick->loads, std::vector<std::string>{"https://app.tessamo.ai/quick"});
  EXPECT_TRUE(shell->backend().hotkey_registered(tessamo::quick_shortcut));
  // A successful start logs nothing, so tests that make one thing fail can take a warning as
  // coming from that.
  EXPECT_TRUE(shell->log->empty());
}

struct PlacementRow {
  const char* name;
  Monitor primary;
  double x;
};

// The expected x is the monitor's logical width less 420, halved, plus its left edge. At 1920 and
// scale 1 that is (1920 - 420) / 2 = 750; at scale 1.5 the logical width is 1280, which gives 430.
// A monitor of 300 gives -60: the position is neither clamped nor rounded. The row with its left
// edge at 1920 gives 1920 + 750 = 2670.
TEST(SetUp, PlacesTheQuickWindowAtTheTopCentreOfThePrimaryMonitor) {
  const PlacementRow rows[] = {
      {"1920 at scale 1", monitor(1920, 1), 750},
      {"narrower than the window", monitor(300, 1), -60},
      {"odd width, not rounded", monitor(1921, 1), 750.5},
      {"1920 physical at scale 1.5", monitor(1920, 1.5), 430},
      {"2560 physical at scale 2", monitor(2560, 2), 430},
      {"primary away from the origin", monitor(1920, 1, 1920), 2670},
  };
  for (const PlacementRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto shell = set_up_shell([&](HeadlessBackend& backend) {
      // The primary monitor is second in the list. Code that took the first would centre on the
      // 1024 wide one and give 302 in every row.
      backend.monitors_ = {monitor(1024, 1), row.primary};
      backend.primary_ = 1;
    });
    HeadlessWindow* quick = shell->window("quick");
    ASSERT_TRUE(quick && quick->position);
    EXPECT_DOUBLE_EQ(quick->position->x, row.x);
    EXPECT_DOUBLE_EQ(quick->position->y, 40);
  }
}

// The position is optional and stays unset: without a primary monitor set-up does not place the
// window, and this is no error.
TEST(SetUp, WithoutAPrimaryMonitorTheQuickWindowKeepsTheSystemsPlace) {
  auto shell = set_up_shell([](HeadlessBackend& backend) { backend.primary_.reset(); });
  ASSERT_NE(shell->window("quick"), nullptr);
  EXPECT_FALSE(shell->window("quick")->position);
}

struct FailureRow {
  const char* name;
  std::function<void(HeadlessBackend&)> configure;
  std::string quick_base;
  // An empty text means the message is not fixed here; the loop then gets it by resolving the same
  // address itself.
  std::string error;
  bool main_exists;
  bool quick_exists;
};

// The rows follow the order of the steps: folder, main window, quick address, quick window,
// monitor query, placing. The two flags show how far set-up came. What was built before the
// failure stays, so main exists from the third row on and both windows in the last two.
TEST(SetUp, EachFailureReturnsItsErrorAndKeepsWhatWasBuilt) {
  const std::string site(kSite);
  const FailureRow rows[] = {
      {"no Downloads folder", [](HeadlessBackend& b) { b.folders.clear(); }, site, "unknown path",
       false, false},
      {"main window cannot be built",
       [](HeadlessBackend& b) { b.create_error["main"] = "no web engine"; }, site, "no web engine",
       false, false},
      {"quick address cannot be resolved", {}, "mailto:someone@example.com", "", true, false},
      {"quick window cannot be built",
       [](HeadlessBackend& b) { b.create_error["quick"] = "out of windows"; }, site,
       "out of windows", true, false},
      {"monitor query fails", [](HeadlessBackend& b) { b.monitor_query_error = "no display"; },
       site, "no display", true, true},
      {"placing fails",
       [](HeadlessBackend& b) { b.failing_calls["quick"]["position"] = "refused"; }, site,
       "refused", true, true},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto shell = assemble(row.configure);
    platform::Status status = shell->set_up(row.quick_base);
    ASSERT_FALSE(status);
    // "mailto:" is no base for a relative address, so resolving "quick" against it fails.
    // Comparing with the parser's own message keeps its wording out of this table.
    if (!row.error.empty())
      EXPECT_EQ(status.error().message, row.error);
    else
      EXPECT_EQ(status.error().message,
                Url::parse("quick", *Url::parse(row.quick_base)).error().message);
    EXPECT_EQ(shell->window("main") != nullptr, row.main_exists);
    EXPECT_EQ(shell->window("quick") != nullptr, row.quick_exists);
    // The shortcut is registered after all the steps in the table, so a failure in any of them
    // leaves it unregistered.
    EXPECT_FALSE(shell->backend().hotkey_registered(tessamo::quick_shortcut));
  }
}

// The failed registration does not fail set-up: set_up_shell has already checked the status. The
// first log entry is the one compared, since the notice to the user may add others after it.
TEST(SetUp, ATakenShortcutIsAWarningToTheLibrarysTargetAndTheShellGoesOn) {
  auto shell = set_up_shell([](HeadlessBackend& b) { b.hotkey_error = "held by another program"; });
  EXPECT_NE(shell->window("quick"), nullptr);
  ASSERT_FALSE(shell->log->empty());
  EXPECT_EQ(shell->log->front(),
            "tessamo_lib|warn|quick dictation shortcut unavailable: held by another program");
}

// Where the shortcut does not reach the shell whatever has the focus, the user is told once
// how else to call up quick dictation; where the desktop lets the shell add a shortcut of its
// own, it offers to, and adds it only when the user chooses so.
struct AdviceRow {
  const char* name;
  std::function<void(HeadlessBackend&)> configure;
  bool told;
  // Searched for as a part of the body, so the text around it may change without breaking the row.
  // It is empty in the row without a notice, where it is not used.
  std::string why;     // in the notice's body
  bool offers_to_add;  // the notice has the "add-shortcut" action
};

// A registration that fails and one that reaches only X11 windows both lead to a notice, each with
// a reason of its own. A shortcut bound everywhere leads to none.
TEST(QuickShortcutAdvice, TheUserIsToldOnceWhenTheShortcutDoesNotReachEverywhere) {
  const AdviceRow rows[] = {
      {"bound everywhere", [](HeadlessBackend&) {}, false, "", false},
      {"taken", [](HeadlessBackend& b) { b.hotkey_error = "Control+Shift+Space is already taken"; },
       true, "another program already uses it", false},
      {"no route", [](HeadlessBackend& b) { b.hotkey_error = "no portal; no X11 display"; }, true,
       "this desktop lets no application have a system-wide shortcut", false},
      {"X11 windows only",
       [](HeadlessBackend& b) { b.hotkey_reach = platform::hotkey::Reach::x11_windows; }, true,
       "only while an X11 window has the focus", false},
      {"X11 windows only, on a desktop that takes custom shortcuts",
       [](HeadlessBackend& b) {
         b.hotkey_reach = platform::hotkey::Reach::x11_windows;
         // Filling this optional makes the desktop one that accepts custom shortcuts. The row
         // before has the same reach without it, and its notice has no action.
         b.desktop_shortcuts.emplace();
       },
       true, "only while an X11 window has the focus", true},
  };
  for (const AdviceRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto shell = set_up_shell(row.configure);
    auto& notices = shell->backend().notices;
    if (!row.told) {
      EXPECT_TRUE(notices.empty());
      continue;
    }
    ASSERT_EQ(notices.size(), 1u);
    const platform::Notice& notice = notices[0].notice;
    EXPECT_EQ(notice.summary, "Quick dictation shortcut unavailable");
    EXPECT_NE(notice.body.find("Ctrl+Shift+Space"), std::string::npos) << notice.body;
    EXPECT_NE(notice.body.find(row.why), std::string::npos) << notice.body;
    // What to do: the command a desktop's own shortcut runs.
    EXPECT_NE(notice.body.find(" --quick\u201d"), std::string::npos) << notice.body;
    // Fatal, because actions[0] is read below when an offer is expected.
    ASSERT_EQ(notice.actions.size(), row.offers_to_add ? 1u : 0u);
    if (!row.offers_to_add)
      continue;
    EXPECT_EQ(notice.actions[0].id, "add-shortcut");
    // Nothing is added unasked; the choice adds one shortcut that runs the command.
    auto& desktop = *shell->backend().desktop_shortcuts;
    EXPECT_TRUE(desktop.added.empty());
    // The index is that of the notice and the text is the id of its action. This plays the user
    // pressing the button.
    shell->backend().choose(0, "add-shortcut");
    ASSERT_EQ(desktop.added.size(), 1u);
    EXPECT_EQ(desktop.added[0].shortcut, tessamo::quick_shortcut);
    EXPECT_TRUE(desktop.added[0].command.ends_with(" --quick")) << desktop.added[0].command;
    // The command added must be the one the notice shows, so a user who sets the shortcut up by
    // hand gets the same result as one who presses the button.
    EXPECT_NE(notice.body.find(desktop.added[0].command), std::string::npos) << notice.body;
  }
}

// Expects no notice at all when the desktop already has a shortcut with this command and these
// keys, although the shell's own reaches only X11 windows.
TEST(QuickShortcutAdvice, NoticeWhenTheDesktopsOwnShortcutRunsTheCommandAlready) {
  // The command is taken from a first shell that is made to add it, so this test need not know how
  // the command is spelled. That shell is gone at the end of the block.
  std::string command;
  {
    // The command, as the shell offers it.
    auto offered = set_up_shell([](HeadlessBackend& b) {
      b.hotkey_reach = platform::hotkey::Reach::x11_windows;
      b.desktop_shortcuts.emplace();
    });
    offered->backend().choose(0, "add-shortcut");
    command = offered->backend().desktop_shortcuts->added.at(0).command;
  }
  auto shell = set_up_shell([&](HeadlessBackend& b) {
    b.hotkey_reach = platform::hotkey::Reach::x11_windows;
    b.desktop_shortcuts.emplace();
    b.desktop_shortcuts->added.push_back({"mine", command, tessamo::quick_shortcut});
  });
  EXPECT_TRUE(shell->backend().notices.empty());
  // Still the one entry put in above: the shell did not add a second.
  EXPECT_EQ(shell->backend().desktop_shortcuts->added.size(), 1u);
}

// Covers the two ways in which the advice itself can fail. Neither stops the shell, and the reason
// given by the desktop ends up in the log.
TEST(QuickShortcutAdvice, ANoticeThatCannotBeShownOrAShortcutNotAddedIsAWarning) {
  auto shell = set_up_shell([](HeadlessBackend& b) {
    b.hotkey_error = "no route";
    b.notice_error = "no notification service";
  });
  // The failure to show the notice is looked for once the loop has run. It is the last entry,
  // after the warning that the shortcut is unavailable.
  shell->backend().run_until_idle();
  EXPECT_EQ(shell->log->back(),
            "tessamo_lib|warn|quick dictation shortcut: the notice was not shown in full: no "
            "notification service");

  auto refused = set_up_shell([](HeadlessBackend& b) {
    b.hotkey_reach = platform::hotkey::Reach::x11_windows;
    b.desktop_shortcuts.emplace();
    // Makes the desktop refuse the shortcut once the user has chosen to add it.
    b.desktop_shortcuts->failure = "the settings are read-only";
  });
  refused->backend().choose(0, "add-shortcut");
  EXPECT_EQ(refused->log->back(),
            "tessamo_lib|warn|quick dictation shortcut: the settings are read-only");
}

// EXPECT_EXIT runs its block in a child process, so the fatal stop does not end the test program;
// the exit status must be 101 and the pattern is matched against standard error. The empty label
// stands for a configuration without windows. "Main" shows that the label is compared with its
// case.
TEST(SetUpDeathTest, WithoutAMainDefinitionStopsFatally) {
  for (const char* label : {"", "Main"}) {
    SCOPED_TRACE(label);
    EXPECT_EXIT(
        {
          platform::Context context = test_context();
          if (*label == '\0')
            context.config.windows.clear();
          else
            context.config.windows.front().label = label;
          auto shell = assemble({}, std::move(context));
          (void)shell->set_up();
        },
        testing::ExitedWithCode(101), "main window's definition.*missing");
  }
}

// Here set-up is given to the builder and runs inside the loop, where its error stops the program
// instead of being returned. The back-end gets no folders, so the first step fails with "unknown
// path", and the loop puts its own words in front.
TEST(SetUpDeathTest, ASetUpErrorThroughTheLoopIsAFatalStopWithItsText) {
  EXPECT_EXIT(
      {
        platform::Builder builder;
        builder.setup(tessamo::make_setup(*Url::parse(kSite), *Url::parse(kSite)));
        auto app = platform::headless::make_headless_application(std::move(builder), test_context(),
                                                                 [](HeadlessBackend&) {});
        app->start_loop();
      },
      testing::ExitedWithCode(101), "Failed to setup app: unknown path");
}

// A page of the site calls a command in `label`; the answer as text.
std::string call(Shell& shell, const std::string& label, const std::string& command,
                 Json args = Json::object()) {
  // The result has three forms: "(no answer)" when none came, the JSON text of a value, or "error:
  // " and the message. A command that returns nothing useful therefore shows as "null".
  auto answer = shell.backend().call(label, command, std::move(args));
  if (!answer)
    return "(no answer)";
  return *answer ? (*answer)->dump() : "error: " + answer->error().message;
}

// The three steps are tried one after the other even if each fails, and the page gets null in both
// runs. It cannot tell from the answer whether the window came up.
TEST(WindowCommands, ShowMainRestoresShowsAndFocusesInOrderWhateverFails) {
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "every step fails" : "every step works");
    auto shell = set_up_shell([&](HeadlessBackend& b) {
      if (failing)
        b.failing_calls["main"] = {{"unminimize", "no"}, {"show", "no"}, {"set_focus", "no"}};
    });
    HeadlessWindow* main = shell->window("main");
    // Set-up may already have called into these windows, so the record is emptied to leave only
    // what the command does.
    main->calls.clear();
    shell->window("quick")->calls.clear();
    main->minimized = true;
    for (const char* from : {"main", "quick"}) {
      // The command works from either window and ignores arguments it does not know.
      EXPECT_EQ(call(*shell, from, "show_main", Json{{"ignored", 1}}), "null");
      EXPECT_EQ(main->calls, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
      main->calls.clear();
    }
    // The flag set above stays true only where unminimize was made to fail.
    EXPECT_EQ(main->minimized, failing);
    EXPECT_TRUE(shell->window("quick")->calls.empty());
  }
}

// The window is hidden from the start and the command is sent twice. It calls hide each time
// without looking at the state first, and answers null.
TEST(WindowCommands, HideQuickHidesOnlyTheQuickWindow) {
  auto shell = set_up_shell();
  HeadlessWindow* quick = shell->window("quick");
  quick->calls.clear();
  shell->window("main")->calls.clear();
  EXPECT_EQ(call(*shell, "main", "hide_quick"), "null");
  EXPECT_EQ(call(*shell, "main", "hide_quick"), "null");
  EXPECT_EQ(quick->calls, (std::vector<std::string>{"hide", "hide"}));
  EXPECT_TRUE(shell->window("main")->calls.empty());
}

// Only the quick window is built, so show_main has nothing to show and still answers null. The
// other names differ in case, hyphen or length and are not found, so names have to match exactly.
TEST(WindowCommands, MissingWindowsStillAnswerNullAndOtherNamesAreNotFound) {
  auto shell = assemble();
  ASSERT_TRUE(
      shell->shell().build_window(tessamo::quick_window_definition(std::string(kSite)), {}));
  EXPECT_EQ(call(*shell, "quick", "show_main"), "null");
  for (const char* name : {"Show_Main", "show-main", "hide_Quick", "hide-quick", "show"}) {
    EXPECT_EQ(call(*shell, "quick", name), "error: Command " + std::string(name) + " not found");
  }
}

struct PressRow {
  const char* name;
  Shortcut shortcut;
  ShortcutState state;
  // Kept apart from the shortcut so that a row can combine the right keys with the wrong id.
  uint32_t id;
  bool shows;
};

// Keys, state and id all have to match. Each of the last three rows changes one thing about the
// press, and then the window stays hidden and no event goes out.
TEST(QuickShortcut, OnlyAPressOfExactlyCtrlShiftSpaceShowsQuickAndTellsIt) {
  const Shortcut quick = tessamo::quick_shortcut;
  const Shortcut ctrl_space{Modifiers::control(), platform::hotkey::Code::kSpace};
  const PressRow rows[] = {
      {"press", quick, ShortcutState::pressed, quick.id(), true},
      {"release", quick, ShortcutState::released, quick.id(), false},
      {"other shortcut", ctrl_space, ShortcutState::pressed, ctrl_space.id(), false},
      {"other id", quick, ShortcutState::pressed, quick.id() + 1, false},
  };
  for (const PressRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto shell = set_up_shell();
    // The main window has to listen before the press, or no event would be recorded for it. The
    // check only makes sure that the answer is not an error.
    ASSERT_EQ(call(*shell, "main", "plugin:event|listen",
                   Json{{"event", "quick:toggle"}, {"target", {{"kind", "Any"}}}, {"handler", 1}})
                      .substr(0, 6) == "error:",
              false);
    HeadlessWindow* quick_window = shell->window("quick");
    quick_window->calls.clear();
    shell->backend().press(row.shortcut, row.state, row.id);
    EXPECT_EQ(quick_window->visible, row.shows);
    // One call for a valid press: the window is shown and no further step, such as setting the
    // focus, is asked of it.
    EXPECT_EQ(quick_window->calls.size(), row.shows ? 1u : 0u);
    EXPECT_EQ(shell->window("main")->events.size(), row.shows ? 1u : 0u);
  }
}

// Showing is made to fail, yet each press still tries it and sends the event, so two presses give
// two calls and two events. The page can therefore react even if the window did not appear.
TEST(QuickShortcut, TheEventGoesOutWhenShowingFailsAndAgainOnEveryPress) {
  auto shell = set_up_shell([](HeadlessBackend& b) { b.failing_calls["quick"]["show"] = "no"; });
  shell->window("quick")->calls.clear();
  call(*shell, "main", "plugin:event|listen",
       Json{{"event", "quick:toggle"}, {"target", {{"kind", "Any"}}}, {"handler", 1}});
  for (int press = 0; press < 2; ++press)
    shell->backend().press(tessamo::quick_shortcut, ShortcutState::pressed,
                           tessamo::quick_shortcut.id());
  const auto& events = shell->window("main")->events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "quick:toggle");
  EXPECT_EQ(events[0].payload, Json(nullptr));
  EXPECT_EQ(shell->window("quick")->calls, (std::vector<std::string>{"show", "show"}));
}

// The main window listens, but no quick window was built. The handler is called directly, because
// without set-up no shortcut is registered that could be pressed. Neither a window nor an event
// may come of it.
TEST(QuickShortcut, WithoutAQuickWindowNothingHappens) {
  auto shell = assemble();
  ASSERT_TRUE(shell->shell().build_window(test_context().config.windows.front(), {}));
  call(*shell, "main", "plugin:event|listen",
       Json{{"event", "quick:toggle"}, {"target", {{"kind", "Any"}}}, {"handler", 1}});
  tessamo::handle_quick_shortcut(shell->shell(), tessamo::quick_shortcut,
                                 {tessamo::quick_shortcut.id(), ShortcutState::pressed});
  shell->backend().run_until_idle();
  EXPECT_TRUE(shell->window("main")->events.empty());
}

struct OpenerRow {
  const char* window;
  const char* command;
  Json args;
  const char* handed;  // the address the desktop gets; null: refused
};

// The opener through the bridge with the installed grant: an address that the grant admits
// reaches the desktop in its serialized form; a refused one never does.
TEST(Opener, OnlyGrantedAddressesReachTheDesktopSerialized) {
  // The admitted rows show the serialized form: scheme and host in lower case, "<", ">" and the
  // space percent-encoded, the fragment kept. The refused rows differ from a granted call in one
  // point each, such as another host, doi.org used as a user name before "@", plain http, a chosen
  // program, or the quick window as caller.
  const OpenerRow rows[] = {
      {"main", "open_url", {{"url", "https://doi.org/10.1/x"}}, "https://doi.org/10.1/x"},
      {"main",
       "open_url",
       {{"url", "HTTPS://DOI.org/10.1002/x<1::y>2"}},
       "https://doi.org/10.1002/x%3C1::y%3E2"},
      {"main",
       "open_url",
       {{"url", "https://www.tessamo.ai/specialists/a b#c"}},
       "https://www.tessamo.ai/specialists/a%20b#c"},
      {"main", "open_url", {{"url", "https://evil.example/"}}, nullptr},
      {"main", "open_url", {{"url", "https://doi.org@evil.example/"}}, nullptr},
      {"main", "open_url", {{"url", "https://www.linkedin.com/in/..%2F..%2Fcompany/x"}}, nullptr},
      {"main", "open_url", {{"url", "http://doi.org/10.1/x"}}, nullptr},
      {"main", "open_url", {{"url", "https://doi.org/10.1/x"}, {"with", "firefox"}}, nullptr},
      {"quick", "open_url", {{"url", "https://doi.org/10.1/x"}}, nullptr},
      {"main", "open_path", {{"path", "/home/user/report.pdf"}}, nullptr},
      {"main", "reveal_item_in_dir", {{"path", "/home/user/report.pdf"}}, nullptr},
  };
  auto shell = set_up_shell();
  shell->backend().run_until_idle();
  for (const OpenerRow& row : rows) {
    SCOPED_TRACE(std::string(row.window) + " " + row.command + " " + row.args.dump());
    // Emptied for each row, so an address launched for an earlier row cannot count for this one.
    auto& launched = shell->backend().launcher.launched;
    launched.clear();
    const std::string answer =
        call(*shell, row.window, std::string("plugin:opener|") + row.command, row.args);
    if (row.handed) {
      EXPECT_EQ(answer, "null");
      // The whole list is compared, so the address must be handed over exactly once.
      EXPECT_EQ(launched,
                (std::vector<platform::headless::Launched>{{"open_address", row.handed}}));
    } else {
      // A refusal must be answered as an error as well as launch nothing; a silent null would look
      // like success to the page.
      EXPECT_TRUE(answer.starts_with("error: ")) << answer;
      EXPECT_TRUE(launched.empty());
    }
  }
}

// The rule looks at the label alone, with its case. The windows are built from a definition with
// nothing but a label set, so no other property can decide. Ending this way gives exit status 0.
TEST(CloseRule, OnlyClosingTheWindowLabelledMainEndsTheApplication) {
  const std::pair<const char*, bool> rows[] = {{"main", true}, {"Main", false}, {"quick", false}};
  for (const auto& [label, ends] : rows) {
    SCOPED_TRACE(label);
    auto shell = assemble();
    platform::WindowDefinition definition;
    definition.label = label;
    ASSERT_TRUE(shell->shell().build_window(definition, {}));
    shell->backend().request_close(label);
    shell->backend().run_until_idle();
    EXPECT_EQ(shell->backend().quit_requested(), ends);
    EXPECT_EQ(shell->app.shell->exit_status(), 0);
  }
}

struct ContextRow {
  const char* name;
  // Edits the parsed configuration. It may be empty, for a row whose error comes from its
  // capabilities instead.
  std::function<void(Json&)> change;
  std::vector<std::string_view> capabilities;
  // The beginning of the expected message. Every text starts with "", so a row with an empty one
  // only requires that there is some message.
  const char* error_start;
};

// Each row breaks one thing in a configuration that is otherwise the built-in one. For a member of
// the wrong type the message has to give the full path, such as "app.windows[0].width", and the
// type that was expected.
TEST(BuildContext, RefusesWhatIsNotAValidConfiguration) {
  // The bracket in "[main" opens a character class that is never closed, so the pattern is invalid
  // while the JSON around it is well formed.
  const std::string bad_pattern = R"({"identifier": "default", "windows": ["[main"],
                                      "local": true, "permissions": ["core:default"]})";
  const ContextRow rows[] = {
      {"bad frontend address",
       [](Json& c) { c["build"]["frontendDist"] = "https://exa mple.com/"; },
       {},
       "frontend address: "},
      {"bad development address",
       [](Json& c) { c["build"]["devUrl"] = "http://[::1/"; },
       {},
       "development server address: "},
      {"version 0.1", [](Json& c) { c["package"]["version"] = "0.1"; }, {}, ""},
      {"unknown capability",
       [](Json& c) { c["app"]["security"]["capabilities"] = Json::array({"nonesuch"}); },
       {},
       ""},
      {"bad window pattern", {}, {bad_pattern}, ""},
      // Members of another type than the configuration's own.
      {"a window that is not an object",
       [](Json& c) { c["app"]["windows"] = {5}; },
       {},
       "invalid configuration: \"app.windows[0]\" is not an object"},
      {"a width as text",
       [](Json& c) { c["app"]["windows"][0]["width"] = "800"; },
       {},
       "invalid configuration: \"app.windows[0].width\" is not a number"},
      {"a label as number",
       [](Json& c) { c["app"]["windows"][0]["label"] = 5; },
       {},
       "invalid configuration: \"app.windows[0].label\" is not a text"},
      {"a flag as text",
       [](Json& c) { c["app"]["windows"][0]["visible"] = "yes"; },
       {},
       "invalid configuration: \"app.windows[0].visible\" is not true or false"},
      {"app as text",
       [](Json& c) { c["app"] = "x"; },
       {},
       "invalid configuration: \"app\" is not an object"},
      {"windows as object",
       [](Json& c) { c["app"]["windows"] = Json::object(); },
       {},
       "invalid configuration: \"app.windows\" is not a list"},
      {"capabilities as text",
       [](Json& c) { c["app"]["security"]["capabilities"] = "default"; },
       {},
       "invalid configuration: \"app.security.capabilities\" is not a list"},
      {"a capability as number",
       [](Json& c) {
         c["app"]["security"]["capabilities"] = {"default", 1};
       },
       {},
       "invalid configuration: \"app.security.capabilities\" holds something other than a text"},
      {"front end files with a number",
       [](Json& c) {
         c["build"]["frontendDist"] = {"a", 2};
       },
       {},
       "invalid configuration: \"build.frontendDist\" holds something other than a text"},
      {"package version as number",
       [](Json& c) { c["package"]["version"] = 1; },
       {},
       "invalid configuration: \"package.version\" is not a text"},
      {"icons as object",
       [](Json& c) { c["bundle"]["icon"] = Json::object(); },
       {},
       "invalid configuration: \"bundle.icon\" is not a list"},
  };
  for (const ContextRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Parsed afresh for each row, so the changes do not add up.
    Json config = Json::parse(tessamo::config::tessamo_conf());
    // Calling an empty std::function would throw, and the row with the bad window pattern has
    // none.
    if (row.change)
      row.change(config);
    const std::string text = config.dump();
    auto context = tessamo::build_context({text, kSite, {}, false}, row.capabilities);
    ASSERT_FALSE(context);
    EXPECT_TRUE(context.error().message.starts_with(row.error_start)) << context.error().message;
    EXPECT_FALSE(context.error().message.empty());
  }
  // The unchanged configuration is accepted, so the refusals above come from the changes and not
  // from the configuration itself.
  auto good = tessamo::build_context({tessamo::config::tessamo_conf(), kSite, {}, false});
  EXPECT_TRUE(good) << good.error().message;
}

TEST(BuildContext, RefusesConfigurationTextThatIsNotJson) {
  const std::string built_in(tessamo::config::tessamo_conf());
  std::string overflowing = built_in;
  // Put right after the first brace, so the text stays well-formed JSON. 1e309 is beyond the
  // largest double, about 1.8e308, so the parser reports an overflow and not a syntax error.
  overflowing.insert(overflowing.find('{') + 1, "\"width\": 1e309, ");
  const struct {
    std::string text;
    // A text that ends in "..." is compared as a beginning without the three dots, since what
    // follows is the parser's own wording. The others have to match in full.
    std::string error;
  } rows[] = {
      {overflowing, "invalid configuration: number overflow parsing '1e309'"},
      {"[]", "invalid configuration: not a JSON object"},
      {"", "invalid configuration: parse error at line 1, column 1: ..."},
      {built_in.substr(0, built_in.size() / 2), "invalid configuration: parse error ..."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    auto context = tessamo::build_context({row.text, kSite, {}, false});
    ASSERT_FALSE(context);
    if (row.error.ends_with("..."))
      EXPECT_TRUE(context.error().message.starts_with(row.error.substr(0, row.error.size() - 3)))
          << context.error().message;
    else
      EXPECT_EQ(context.error().message, row.error);
  }
}

// Every command that a service describes for the catalogue is one it carries out: called with
// arguments it cannot use, each is answered (with an error) instead of being unknown to it. A
// name it does not describe is not its; log is known to the grants and registered by nobody.
TEST(Services, CarryTheCommandsTheyDescribe) {
  auto shell = assemble();
  // One object with a value of the wrong type for each argument name, so the same one can be sent
  // to every command without any of them doing real work.
  const Json unusable = {{"shortcut", 5}, {"shortcuts", 5}, {"url", 5},
                         {"path", 5},     {"config", 5},    {"port", "x"}};
  for (const auto& component : tessamo::service_components()) {
    SCOPED_TRACE(component.name);
    platform::Plugin* plugin = shell->shell().plugin(component.name);
    // This component is described but has no plugin behind it, so there is nothing to call.
    if (component.name == "log") {
      EXPECT_EQ(plugin, nullptr);
      continue;
    }
    ASSERT_NE(plugin, nullptr);
    std::vector<std::string> names = component.commands;
    // The counter-check: a plugin that claimed any name it was given would pass for the described
    // commands but fail on this one.
    names.push_back("nonesuch");
    for (const std::string& command : names) {
      // Counts the replies, so a command that answers twice fails as well as one that never
      // answers. An unknown name must leave the reply unused.
      int answers = 0;
      platform::Reply reply = [&answers](const platform::CommandResult&) { ++answers; };
      const platform::Invocation invocation{
          "plugin:" + component.name + "|" + command, unusable, {}};
      const bool carried = plugin->handle_command(shell->shell(), command, invocation, reply);
      // Some replies may only come from the loop. They have to arrive before the count is read,
      // and while the local counter that the reply refers to still exists.
      shell->backend().run_until_idle();
      EXPECT_EQ(carried, command != "nonesuch") << command;
      EXPECT_EQ(answers, carried ? 1 : 0) << command;
    }
  }
}

// --- reports that cannot be saved in the Downloads folder

// A shell whose Downloads folder cannot be made (a file stands where it should be), with real
// runtime and temporary folders for the engine's staging.
class UnsavedReport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessamo-unsaved-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    downloads_ = root_ + "/Downloads";
    // A plain file with the folder's name makes creating the folder fail whatever the rights of
    // the user running the tests, root included.
    std::ofstream(downloads_) << "not a folder";
    std::filesystem::create_directory(root_ + "/runtime");
    shell_ = set_up_shell([this](HeadlessBackend& b) {
      b.folders["Download"] = downloads_;
      b.folders["Runtime"] = root_ + "/runtime";
      // This folder does not exist, so staging has to use the runtime folder, where staged_files()
      // counts.
      b.folders["Temp"] = root_ + "/no such folder";
      // Read while the shell is being built, so a derived fixture has to set the flag before it
      // calls this SetUp.
      if (no_service_)
        b.notice_error = "no notification service";
    });
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  HeadlessBackend& backend() { return shell_->backend(); }

  // The site's page downloads a report; the engine writes it where the hook says.
  void download(const std::string& name, const std::string& content, bool engine_fails = false) {
    // Asks the back-end for the hook that set-up attached to the main window, so these tests go
    // through the shell's own wiring and not a hook built for them.
    const platform::DownloadHook* hook = backend().host().download_hook(*shell_->window("main"));
    ASSERT_NE(hook, nullptr);
    auto url = *Url::parse("blob:https://app.tessamo.ai/2b6d0e9f");
    platform::DownloadEvent event = platform::DownloadRequested{url, "/proposed/" + name};
    ASSERT_TRUE((*hook)({"main", "main"}, event));
    const std::string staged = std::get<platform::DownloadRequested>(event).destination;
    std::ofstream(staged, std::ios::binary) << content;
    // Plays the engine's second event. With engine_fails the bytes already written stand for a
    // partial file, and the error text is what the user is later shown.
    platform::DownloadEvent done = platform::DownloadFinished{
        url, staged, !engine_fails,
        engine_fails ? "Error writing to file: Disk quota exceeded" : ""};
    (*hook)({"main", "main"}, done);
    // Lets the loop deliver what the hook started, the notice or the dialog, before the test looks
    // for it.
    backend().run_until_idle();
  }

  // Searches below the runtime folder, because each report lies in a staging folder of its own.
  // Folders add 0 and files 1, so an empty staging folder does not count.
  size_t staged_files() const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ + "/runtime"))
      n += entry.is_regular_file();
    return n;
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // The folder is an argument because after a failed Save As the notice names the place the user
  // chose and not Downloads.
  std::string body_for(const std::string& name, const std::string& folder) const {
    return "\u201c" + name + "\u201d could not be saved in " + folder +
           ": the folder is missing and could not be created.";
  }

  std::string root_;
  std::string downloads_;
  bool no_service_ = false;
  std::unique_ptr<Shell> shell_;
};

TEST_F(UnsavedReport, TheNoticeNamesItAndItsButtonSavesTheSameBytesElsewhere) {
  // The length is given because the text contains a zero byte, at which a plain C string would
  // end. The 9 bytes up to the line end, the zero, 0xFF and " report" make 18.
  const std::string bytes("%PDF-1.7\n\0\xff report", 18);
  download("Case 7 <b>.pdf", bytes);
  ASSERT_EQ(backend().notices.size(), 1u);
  const platform::Notice& notice = backend().notices[0].notice;
  EXPECT_EQ(notice.summary, "Report not saved");
  // The name holds "<b>" and must appear in the body as it is.
  EXPECT_EQ(notice.body, body_for("Case 7 <b>.pdf", downloads_));
  ASSERT_EQ(notice.actions.size(), 1u);
  EXPECT_EQ(notice.actions[0].id, "save-as");
  EXPECT_EQ(notice.actions[0].label, "Save As\u2026");
  EXPECT_EQ(notice.urgency, platform::NoticeUrgency::critical);
  EXPECT_EQ(read(downloads_), "not a folder");
  EXPECT_EQ(staged_files(), 1u) << "kept until the user decides";

  // The button does not save by itself: it opens a dialog, and the file is copied once that is
  // answered.
  backend().choose(0, "save-as");
  ASSERT_EQ(backend().save_dialogs.size(), 1u);
  EXPECT_EQ(backend().save_dialogs[0].dialog.title, "Save Report");
  EXPECT_EQ(backend().save_dialogs[0].dialog.suggested_name, "Case 7 <b>.pdf");
  EXPECT_EQ(backend().save_dialogs[0].dialog.parent, "main");

  std::filesystem::create_directory(root_ + "/elsewhere");
  backend().answer_save_dialog(0, root_ + "/elsewhere/Chosen.pdf");
  EXPECT_EQ(read(root_ + "/elsewhere/Chosen.pdf"), bytes);
  // Once the report is saved, the staged file is removed and no further notice follows.
  EXPECT_EQ(staged_files(), 0u);
  EXPECT_EQ(backend().notices.size(), 1u);
}

// Notices and dialogs are appended, so the indexes count up: the second notice opens the second
// dialog, and its failure brings the third notice. The staged file survives a cancelled dialog and
// a failed save, and goes when the notice is dismissed.
TEST_F(UnsavedReport, UntilTheUserDecidesTheReportIsKept) {
  download("A.pdf", "report A");
  // Cancelled: not decided; the notice comes back.
  backend().choose(0, "save-as");
  backend().answer_save_dialog(0, std::nullopt);
  ASSERT_EQ(backend().notices.size(), 2u);
  EXPECT_EQ(backend().notices[1].notice.body, backend().notices[0].notice.body);
  EXPECT_EQ(staged_files(), 1u);

  // A place that cannot take it: the notice again, naming that place.
  backend().choose(1, "save-as");
  // The path lies below the plain file that stands for Downloads, so its folder can neither exist
  // nor be made. The next notice names that folder without the file name.
  backend().answer_save_dialog(1, downloads_ + "/below/A.pdf");
  ASSERT_EQ(backend().notices.size(), 3u);
  EXPECT_EQ(backend().notices[2].notice.body, body_for("A.pdf", downloads_ + "/below"));
  EXPECT_EQ(staged_files(), 1u);

  // Dismissed: decided.
  backend().dismiss(2);
  EXPECT_EQ(staged_files(), 0u);
}

// Each report is kept on its own, so dismissing the first notice removes one file and leaves the
// other. Destroying the shell removes the rest, as no notice could then lead back to it.
TEST_F(UnsavedReport, WhatIsStillKeptGoesWithTheShell) {
  download("A.pdf", "report A");
  download("B.pdf", "report B");
  EXPECT_EQ(staged_files(), 2u);
  backend().dismiss(0);
  EXPECT_EQ(staged_files(), 1u);
  shell_.reset();
  EXPECT_EQ(staged_files(), 0u);
}

// The partial file is deleted, so there is nothing a button could save. The body says "downloaded"
// where the other notices say "saved", and quotes the engine's error.
TEST_F(UnsavedReport, AReportTheEngineCouldNotWriteIsToldWithoutAButton) {
  download("A.pdf", "half of it", /*engine_fails=*/true);
  ASSERT_EQ(backend().notices.size(), 1u);
  EXPECT_EQ(backend().notices[0].notice.body,
            "\u201c"
            "A.pdf\u201d could not be downloaded: the system reported \u201c"
            "Error writing to file: Disk quota exceeded\u201d.");
  EXPECT_TRUE(backend().notices[0].notice.actions.empty());
  EXPECT_EQ(staged_files(), 0u);
}

class UnsavedReportWithoutNotifications : public UnsavedReport {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which builds the shell and reads the flag while doing so.
    no_service_ = true;
    UnsavedReport::SetUp();
  }
};

// Without a notification service there is no button to press, so the dialog opens without being
// asked for. The failed notice leaves one warning, and the answer is then handled as usual: the
// report is copied and the staged file goes.
TEST_F(UnsavedReportWithoutNotifications, TheSaveDialogComesStraightAway) {
  download("A.pdf", "report A");
  EXPECT_TRUE(backend().notices.empty());
  ASSERT_EQ(backend().save_dialogs.size(), 1u);
  EXPECT_EQ(backend().save_dialogs[0].dialog.suggested_name, "A.pdf");
  ASSERT_EQ(shell_->log->size(), 1u);
  EXPECT_TRUE((*shell_->log)[0].starts_with("tessamo_lib|warn|")) << (*shell_->log)[0];
  backend().answer_save_dialog(0, root_ + "/A.pdf");
  EXPECT_EQ(read(root_ + "/A.pdf"), "report A");
  EXPECT_EQ(staged_files(), 0u);
}

}  // namespace
