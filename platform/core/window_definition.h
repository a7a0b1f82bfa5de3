#pragma once
// A window and its web view as data: what the configuration defines and what code builds.

#include <optional>
#include <string>
#include <variant>

#include "platform/core/geometry.h"

namespace platform {

// What the web view shows: the application's start page or an external address.
struct AppPage {
  std::string path;  // relative to the front-end address; empty = the start page itself
};
struct ExternalUrl {
  std::string href;
};
using WindowContent = std::variant<AppPage, ExternalUrl>;

// Defaults are the platform's; the product sets only what differs.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;  // built by the platform when the application starts
  WindowContent content = AppPage{};
  std::string title = "app";
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  std::optional<LogicalPosition> position;  // outer position; none: the system places it
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;      // takes the focus when shown
  bool focusable = true;  // can take the keyboard focus at all (also when clicked or shown)
  bool decorations = true;
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool content_protected = false;
  // Web view settings.
  bool javascript = true;
  bool drag_drop = true;
  bool zoom_hotkeys = false;
  // A browser tab's page keys: reload (F5, Ctrl+R; Ctrl+Shift+R past the cache) and find in
  // page (Ctrl+F).
  bool browser_keys = true;
  bool incognito = false;
  std::optional<std::string> user_agent;
  bool devtools = false;  // the inspector, and its context menu item
};

}  // namespace platform
