#pragma once
// What a back-end (a windowing toolkit with its web engine) gives the shell in platform/core,
// and what the shell gives it back. The shell does everything that does not depend on the
// toolkit: the window registry, plug-ins, the router and its families, events, the navigation
// admit loop, the local-content decision, the order of page loads. A back-end only makes native
// windows with their web views and runs the event loop.
//
// Every call is made on the main thread unless it says otherwise.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/command.h"
#include "platform/core/config.h"
#include "platform/core/desktop_launcher.h"
#include "platform/core/download.h"
#include "platform/core/geometry.h"
#include "platform/core/hotkey/command_shortcuts.h"
#include "platform/core/hotkey/hotkey_backend.h"
#include "platform/core/notice.h"
#include "platform/core/permission.h"
#include "platform/core/print.h"
#include "platform/core/save_dialog.h"
#include "platform/core/window.h"
#include "platform/core/window_definition.h"
#include "platform/url/url.h"

namespace platform {

class App;

namespace ui {
class UiBackend;
}

// What the window and webview families read about a window; geometry in physical pixels.
struct WindowFacts {
  std::string title;
  std::string theme;  // "light" or "dark"
  double scale_factor = 1;
  PhysicalSize inner_size;
  bool always_on_top = false;
  bool closable = true;
  bool decorated = true;
  bool enabled = true;
  bool focused = false;
  bool fullscreen = false;
  bool maximizable = true;
  bool maximized = false;
  bool minimized = false;
  bool resizable = true;
  bool visible = false;
};

// Where the window is on the screen: errors while it has never been realised.
struct WindowPlacement {
  PhysicalPosition inner_position;
  PhysicalRect outer;
  std::optional<Monitor> current_monitor;
};

struct WebviewPlacement {
  PhysicalPosition position;  // in its window's client area
  PhysicalSize size;
};

// Changes to a window beyond the Window interface (show, hide, focus, position).
namespace change {
struct Close {};  // through the close request, as a window manager's close button goes
struct Minimize {};
struct Maximize {
  bool maximized;
};
struct Title {
  std::string title;
};
struct InnerSize {
  LogicalSize size;
};
struct SkipTaskbar {
  bool skip;
};
struct ToggleDevtools {};
struct WebviewVisible {
  bool visible;
};
struct WebviewFocus {};
struct Zoom {
  double level;
};
}  // namespace change
using WindowChange = std::variant<change::Close, change::Minimize, change::Maximize, change::Title,
                                  change::InnerSize, change::SkipTaskbar, change::ToggleDevtools,
                                  change::WebviewVisible, change::WebviewFocus, change::Zoom>;

// One event for one listener in one frame of a web view.
struct PageMessage {
  uint64_t frame;
  uint64_t handler;
  std::string_view event;
  uint64_t event_id;
  const std::string& payload;  // JSON text
};

// A native window with its web view.
class NativeWindow : public Window {
 public:
  virtual void load(const std::string& href) = 0;
  virtual WindowFacts facts() = 0;
  virtual Result<WindowPlacement> placement() = 0;
  virtual WebviewPlacement webview_placement() = 0;
  virtual Status apply(const WindowChange& change) = 0;
  // Runs one event listener in the page.
  virtual void post_message(const PageMessage& message) = 0;
  // Forgets the web view's cookies, storage and caches; `done` is called once, later.
  virtual void clear_browsing_data(std::function<void(Status)> done) = 0;
  const WindowDefinition& definition() const { return definition_; }

 protected:
  explicit NativeWindow(WindowDefinition definition) : definition_(std::move(definition)) {}

 private:
  WindowDefinition definition_;
};

// The calling frame, as the web engine reports it.
struct FrameFacts {
  std::string url;
  std::string origin;  // serialized; "null" when opaque
  uint64_t frame_id = 0;
  bool main_frame = false;
};

// What the shell offers a back-end.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  virtual App& app() = 0;
  virtual void window_event(NativeWindow& window, const WindowEvent& event) = 0;
  // A message that a frame posted on the command bridge; `answer` is called once.
  virtual void bridge_message(NativeWindow& window, std::string_view raw, const FrameFacts& frame,
                              std::function<void(CommandResult)> answer) = 0;
  virtual void frame_cleared(NativeWindow& window, uint64_t frame_id) = 0;
  // The web view's documents went away with its web process; so do their event subscriptions.
  virtual void documents_gone(NativeWindow& window) = 0;
  // The window was shown (mapped), by the shell or by the user.
  virtual void window_shown(NativeWindow& window) = 0;
  // Whether every plug-in's navigation hook admits a top-level navigation to `target`.
  virtual bool admits(const NativeWindow& window, const url::Url& target) = 0;
  // The window's download hook; null when it has none.
  virtual const DownloadHook* download_hook(NativeWindow& window) = 0;
  // The window's print hook; null when it has none.
  virtual const PrintHook* print_hook(NativeWindow& window) = 0;
  // The first window's first page has finished loading (or failed to).
  virtual void first_page_loaded() = 0;
  // Answers the engine's permission requests (microphone, notifications, ...); empty: deny.
  virtual const PermissionHook& permission_hook() const = 0;
  // A desktop notification that a page of `webview` showed was clicked.
  virtual void notification_clicked(const WebviewRef& webview) = 0;
  // Scripts that run at document start in every frame of every web view.
  virtual const std::vector<std::string>& frame_scripts() const = 0;
};

class Backend {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;

  virtual ~Backend() = default;

  // Opens the display and starts the web engine.
  virtual Status start(const Context& context, BackendHost& host) = 0;
  // Builds a window and its web view, not yet loading anything; `related`, when given, shares
  // its web process with the new one.
  virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowDefinition& definition,
                                                              NativeWindow* related) = 0;
  // Shows a freshly built window as its definition says, or gets a hidden one ready to show.
  virtual void present_new(NativeWindow& window) = 0;

  virtual std::vector<Monitor> monitors() = 0;
  virtual Result<PhysicalPosition> cursor_position() = 0;
  // A folder that "plugin:path|resolve_directory" names ("Download", "AppData", ...).
  virtual Result<std::string> user_folder(const Json& directory) = 0;
  // "light", "dark", or nullopt for the desktop's own choice.
  virtual Status set_theme(std::optional<std::string> theme) = 0;
  // System-wide shortcuts; `handler` is called on the main thread.
  virtual Result<std::unique_ptr<hotkey::HotkeyBackend>> open_hotkeys(
      hotkey::HotkeyBackend::Handler handler) = 0;
  // Opens addresses and files with the desktop's own handlers.
  virtual DesktopLauncher& desktop_launcher() = 0;
  // The desktop's own custom shortcuts that run commands; null where the desktop has none that
  // an application may add to.
  virtual hotkey::CommandShortcuts* command_shortcuts() { return nullptr; }
  // What only the toolkit does for the image, menu and tray families: decoding images, showing
  // menus and trays.
  virtual ui::UiBackend& ui() = 0;
  // The application's own desktop notification (platform/core/notice.h). A back-end without
  // notifications says so through `failed`.
  virtual void notify(Notice notice, NoticeHandlers handlers) {
    (void)notice;
    if (handlers.failed)
      handlers.failed("this desktop shows no notifications");
  }
  // The desktop's save dialog; a back-end without one answers nothing.
  virtual void choose_save_path(SaveDialog dialog, SaveDialogDone done) {
    (void)dialog;
    done(std::nullopt);
  }

  // Thread-safe.
  virtual void post(Task task) = 0;
  virtual bool on_main_thread() const = 0;
  virtual TimerId start_timer(std::chrono::milliseconds delay, Task task) = 0;
  virtual void cancel_timer(TimerId id) = 0;
  // Runs the event loop until quit(); `ready` runs first, once the loop runs.
  virtual void run(Task ready) = 0;
  virtual void quit() = 0;
};

}  // namespace platform
