#pragma once
// The running application as the shell's hooks and the plug-ins reach it. Unless a method says
// otherwise it must be called on the main thread.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>
#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/config.h"
#include "platform/core/desktop_launcher.h"
#include "platform/core/download.h"
#include "platform/core/hotkey/command_shortcuts.h"
#include "platform/core/hotkey/hotkey_backend.h"
#include "platform/core/log.h"
#include "platform/core/notice.h"
#include "platform/core/print.h"
#include "platform/core/save_dialog.h"
#include "platform/core/window.h"
#include "platform/core/window_definition.h"

namespace platform {

class Plugin;

// What a window gets beyond its definition; set before its web view is built.
struct WindowHooks {
  DownloadHook on_download;  // empty: the web view has no download hook
  PrintHook on_print;        // empty: the web view's pages cannot print
};

class App {
 public:
  virtual ~App() = default;

  virtual const Context& context() const = 0;
  virtual const Logger& logger() const = 0;

  virtual Result<Window*> build_window(const WindowDefinition& definition, WindowHooks hooks) = 0;
  virtual Window* get_window(std::string_view label) = 0;
  virtual std::vector<Window*> windows() = 0;

  virtual Plugin* plugin(std::string_view name) = 0;

  // Thread-safe. Sends an event to the web content of every web view, or only to subscriptions
  // whose target is `target` (a window or web view label) or any target.
  virtual Status emit(std::string_view event, const Json& payload) = 0;
  virtual Status emit_to(std::string_view target, std::string_view event, const Json& payload) = 0;
  // Thread-safe. emit_to, except that an event no subscription fits yet waits for the first one
  // that does, for at most `hold`: a page that is still loading gets it once it listens.
  virtual Status emit_to_or_hold(std::string_view target, std::string_view event,
                                 const Json& payload, std::chrono::milliseconds /*hold*/) {
    return emit_to(target, event, payload);
  }

  // Thread-safe. Runs `task` on the main thread, soon.
  virtual void post(std::function<void()> task) = 0;

  // Thread-safe. Ends the event loop, and the process with `status`; when the loop no longer
  // runs, cleans up and exits at once.
  virtual void request_exit(int status) = 0;

  // A folder that the user or the system has: "Download", "AppData", ... (the names of
  // "plugin:path|resolve_directory").
  virtual Result<std::string> user_folder(const Json& directory) = 0;
  // The back-end's system-wide shortcuts; `handler` gets their presses on the main thread.
  virtual Result<std::unique_ptr<hotkey::HotkeyBackend>> open_hotkeys(
      hotkey::HotkeyBackend::Handler handler) = 0;
  // What hands addresses and files to the desktop; null when this application has none.
  virtual DesktopLauncher* desktop_launcher() { return nullptr; }
  // The desktop's own custom shortcuts that run commands; null where there are none to add to.
  virtual hotkey::CommandShortcuts* command_shortcuts() { return nullptr; }
  // Shows a desktop notification of the application's own (platform/core/notice.h); the
  // handlers are called on the main thread.
  virtual void notify(Notice notice, NoticeHandlers handlers) {
    (void)notice;
    if (handlers.failed)
      handlers.failed("this application shows no notifications");
  }
  // Asks the user where to save a file (platform/core/save_dialog.h); `done` is called once,
  // on the main thread.
  virtual void choose_save_path(SaveDialog dialog, SaveDialogDone done) {
    (void)dialog;
    done(std::nullopt);
  }
};

}  // namespace platform
