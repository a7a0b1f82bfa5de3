#pragma once
// What the image, menu, tray and resources plug-ins share: the model of what pages made, the
// menu bars shown and the trays on the desktop, kept in line with the model after every command
// that changed it. A web view's resources go when its window goes.
// Page events: "menu:activated" {id, rid, checked?} to the web view that made the menu, wherever
// it is shown, and "tray:event" {id, rid, kind, ...} to the web view that made the tray.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/backend.h"
#include "platform/core/bridge/commands.h"
#include "platform/core/plugin.h"
#include "platform/core/plugins/host.h"
#include "platform/core/ui/model/ui_model.h"
#include "platform/core/ui/ui_backend.h"

namespace platform::plugins {

inline constexpr std::string_view kMenuEvent = "menu:activated";
inline constexpr std::string_view kTrayEvent = "tray:event";

class UiState : public std::enable_shared_from_this<UiState> {
 public:
  // The state over `host`, told by it when windows go.
  static std::shared_ptr<UiState> make(Host& host);
  explicit UiState(Host& host);
  ~UiState();
  UiState(const UiState&) = delete;
  UiState& operator=(const UiState&) = delete;

  // Runs one command for the calling web view; menu bars and trays follow the model when the
  // command changed it, before the command answers.
  CommandResult run(const bridge::Command<UiState>& command, const Invocation& invocation);

  Host& host() { return host_; }
  ui::UiBackend& backend() { return backend_; }
  ui::UiModel& model() { return model_; }

  // The window named by the optional "label" argument, else the calling window.
  Result<NativeWindow*> window_arg(const bridge::Args& args);
  // What choosing an item of a menu made by `owner` and shown in window `shown_in` does.
  ui::ItemChosen chooser(const std::string& owner, const std::string& shown_in);
  // Shows the menu {rid} as the bar of window `label` ({rid: null} takes it away); answers the
  // menu it showed before, or null.
  CommandResult set_window_menu(const Invocation& invocation, const std::string& label);

  // The window is being destroyed: its web view's resources go, and what it showed.
  void window_gone(const std::string& label);
  // Drops every resource and stops what is pending, while the back-end is still there.
  void close();

 private:
  struct Bar {
    ui::MenuPtr menu;
    std::string owner;   // the web view whose page made the menu
    uint64_t built = 0;  // the model revision it shows
  };

  void chosen(const std::string& owner, const std::string& shown_in, const ui::ItemPtr& item,
              std::optional<bool> checked);
  // Brings menu bars and trays in line with the model, now or (from inside a menu) soon.
  void refresh();
  void refresh_soon();
  void sync_trays();

  Host& host_;
  ui::UiBackend& backend_;
  ui::UiModel model_;
  std::set<std::string, std::less<>> callers_;    // web views that made something
  std::map<std::string, Bar, std::less<>> bars_;  // by window label
  std::optional<Host::TimerId> refresh_timer_;
};

// The commands of one of the four plug-ins, over the shared state.
struct UiTable {
  std::string_view plugin;  // its name on the bridge
  std::span<const bridge::Command<UiState>> commands;
};

class UiPlugin final : public Plugin {
 public:
  UiPlugin(std::shared_ptr<UiState> state, std::span<const bridge::Command<UiState>> commands)
      : state_(std::move(state)), commands_(commands) {}

  // The model's errors name the command already.
  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;

 private:
  std::shared_ptr<UiState> state_;
  std::span<const bridge::Command<UiState>> commands_;
};

// A command that changed the model answers `result`; what is shown of it rebuilds.
CommandResult changed(UiState& state, CommandResult result);

// A string argument that may be null or absent: "" then.
Result<std::string> string_or_empty(const bridge::Args& args, std::string_view name);

}  // namespace platform::plugins
