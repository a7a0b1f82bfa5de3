#pragma once
// "plugin:image|...", "plugin:menu|...", "plugin:tray|..." and "plugin:resources|...": what
// pages build (images, menus, trays) as resources of the calling web view, over the toolkit-free
// model (platform/core/ui/model); the back-end only decodes images and shows menus and trays
// (platform/core/ui/ui_backend.h). A web view's resources go when its window goes.
// Page events: "menu:activated" {id, rid, checked?} to the web view that made the menu, wherever
// it is shown, and "tray:event" {id, rid, kind, ...} to the web view that made the tray.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/backend.h"
#include "platform/core/bridge/router.h"
#include "platform/core/bridge/table_family.h"
#include "platform/core/ui/model/ui_model.h"
#include "platform/core/ui/ui_backend.h"

namespace platform {
class Shell;
}

namespace platform::families {

inline constexpr std::string_view kMenuEvent = "menu:activated";
inline constexpr std::string_view kTrayEvent = "tray:event";

// What the four families share: the model, the menu bars shown and the trays on the desktop.
class UiState : public std::enable_shared_from_this<UiState> {
 public:
  UiState(Shell& shell, ui::UiBackend& backend);
  ~UiState();
  UiState(const UiState&) = delete;
  UiState& operator=(const UiState&) = delete;

  // Runs one command; menu bars and trays follow the model when the command changed it.
  CommandResult run(const bridge::Args& args,
                    const std::function<CommandResult(const Invocation&)>& command);
  std::optional<CommandResult> run_model(std::string_view family, std::string_view command,
                                         const Invocation& inv);
  CommandResult from_bytes(const Invocation& inv);
  CommandResult from_path(const Invocation& inv);
  CommandResult popup(const bridge::Args& args);
  CommandResult set_window_menu(const Invocation& inv, const std::string& label);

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

  Json add_image(const Invocation& inv, ui::Image image);  // {rid, width, height}
  Result<NativeWindow*> window_arg(const bridge::Args& args);
  // What choosing an item of a menu made by `owner` and shown in window `shown_in` does.
  ui::ItemChosen chooser(const std::string& owner, const std::string& shown_in);
  void chosen(const std::string& owner, const std::string& shown_in, const ui::ItemPtr& item,
              std::optional<bool> checked);
  // Brings menu bars and trays in line with the model, now or (from inside a menu) soon.
  void refresh();
  void refresh_soon();
  void sync_trays();

  Shell& shell_;
  ui::UiBackend& backend_;
  ui::UiModel model_;
  std::set<std::string, std::less<>> callers_;    // web views that made something
  std::map<std::string, Bar, std::less<>> bars_;  // by window label
  std::optional<Backend::TimerId> refresh_timer_;
};

// A family's table: command name -> handler, all over the shared state.
class UiFamily final : public bridge::TableFamily {
 public:
  using TableFamily::on;
  // `model_commands` are answered by the model alone.
  UiFamily(std::shared_ptr<UiState> state, std::string_view family,
           std::span<const std::string_view> model_commands);

 private:
  std::shared_ptr<UiState> state_;
};

// The four families' tables over `state`, by their names on the bridge.
std::vector<std::pair<std::string, std::unique_ptr<UiFamily>>> make_ui_families(
    std::shared_ptr<UiState> state);

// Registers "image", "menu", "tray" and "resources"; the shell tells the state when windows go.
std::shared_ptr<UiState> register_ui_families(bridge::Router& router, Shell& shell,
                                              ui::UiBackend& backend);

// "core:image", "core:menu", "core:tray" and "core:resources" for the permission catalogue: the
// tables' commands, every one granted by default.
std::vector<access::ComponentDescription> ui_components();

}  // namespace platform::families
