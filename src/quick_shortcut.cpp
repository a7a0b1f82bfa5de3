#include "src/quick_shortcut.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/services/hotkey/global_shortcut_plugin.h"
#include "src/texts.h"

namespace tessamo {

namespace {
constexpr std::chrono::milliseconds kToggleHold{5000};
}  // namespace

void handle_quick_shortcut(platform::App& app, const platform::hotkey::Shortcut& shortcut,
                           const platform::hotkey::ShortcutEvent& event) {
  if (event.state != platform::hotkey::ShortcutState::pressed)
    return;
  if (!(shortcut == quick_shortcut) || event.id != quick_shortcut.id())
    return;
  show_quick_bar(app);
}

void show_quick_bar(platform::App& app) {
  platform::Window* quick = app.get_window("quick");
  if (!quick)
    return;
  // Shown where it was placed, on top, without the focus; whatever happens, the event goes out.
  (void)quick->show();
  // A press while the main page still loads reaches its listener once it subscribes.
  (void)app.emit_to_or_hold("quick", "quick:toggle", platform::Json(nullptr), kToggleHold);
}

namespace {

constexpr const char* kAddShortcut = "add-shortcut";

// What a desktop's own shortcut runs: this very program, with --quick.
std::string quick_command() {
  std::error_code failed;
  std::string program = std::filesystem::read_symlink("/proc/self/exe", failed).string();
  if (failed || program.empty())
    program = "tessamo";
  if (program.find_first_of(" \t'\"\\$`") != std::string::npos) {
    std::string quoted = "'";
    for (char c : program)
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    program = quoted + "'";
  }
  return program + " --quick";
}

// Why the shortcut does not reach the shell whatever has the focus, in the user's words.
std::string why_not(const platform::Status& registered) {
  if (registered)
    return texts::shortcut_only_in_x11_windows();
  if (registered.error().message.find("already taken") != std::string::npos)
    return texts::shortcut_taken();
  return texts::shortcut_not_allowed();
}

void add_desktop_shortcut(platform::App& app, const std::string& command) {
  platform::hotkey::CommandShortcuts* desktop = app.command_shortcuts();
  if (!desktop)
    return;
  platform::Status added = desktop->add(texts::quick_shortcut_name(), command, quick_shortcut);
  if (added)
    app.logger().info("tessamo_lib", "quick dictation shortcut: added " + desktop->desktop() +
                                         "'s own shortcut running " + command);
  else
    app.logger().warn("tessamo_lib", "quick dictation shortcut: " + added.error().message);
}

// Where the shortcut does not reach the shell whatever has the focus, the user is told, once,
// how to call up quick dictation all the same: a shortcut of the desktop's own that runs
// `tessamo --quick`, which the shell offers to add where the desktop lets it (never unasked).
void tell_the_user(platform::App& app, const platform::Status& registered,
                   const std::optional<platform::hotkey::Route>& route) {
  if (registered && route && route->reach == platform::hotkey::Reach::everywhere)
    return;
  const std::string command = quick_command();
  platform::hotkey::CommandShortcuts* desktop = app.command_shortcuts();
  if (desktop && desktop->runs(command)) {
    app.logger().info("tessamo_lib", "quick dictation shortcut: " + desktop->desktop() +
                                         "'s own shortcut runs " + command);
    return;
  }
  platform::Notice notice;
  notice.summary = texts::shortcut_unavailable();
  if (desktop) {
    notice.body = texts::shortcut_add_offer(why_not(registered), desktop->desktop(), command);
    notice.actions.push_back({kAddShortcut, texts::add_shortcut()});
  } else {
    notice.body = texts::shortcut_add_advice(why_not(registered), command);
  }
  app.logger().info("tessamo_lib", "quick dictation shortcut: told the user: " + notice.body);
  platform::NoticeHandlers handlers;
  handlers.chosen = [&app, command](const std::string& action) {
    if (action == kAddShortcut)
      add_desktop_shortcut(app, command);
  };
  handlers.failed = [&app](const std::string& why) {
    app.logger().warn("tessamo_lib",
                      "quick dictation shortcut: the notice was not shown in full: " + why);
  };
  app.notify(std::move(notice), std::move(handlers));
}

}  // namespace

void register_quick_shortcut(platform::App& app) {
  auto* service = dynamic_cast<platform::services::GlobalShortcutPlugin*>(
      app.plugin(platform::services::GlobalShortcutPlugin::kName));
  // The application outlives every answer of the service.
  auto answered = [&app, service](const platform::Status& registered) {
    if (!registered)
      app.logger().warn("tessamo_lib",
                        "quick dictation shortcut unavailable: " + registered.error().message);
    tell_the_user(app, registered, service ? service->route(quick_shortcut) : std::nullopt);
  };
  if (!service)
    return answered(platform::make_error("the global hot-key service is not registered"));
  service->register_shortcut(quick_shortcut, answered, texts::quick_shortcut_description());
}

}  // namespace tessamo
