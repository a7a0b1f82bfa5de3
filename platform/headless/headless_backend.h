#pragma once
// A back-end without a display: windows and web views are records, pages are scripted by the
// caller, the clock and the monitors are fakes. It runs the shell's own logic exactly as a real
// back-end does, so the shell and what is built on it can be tested without a display.

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/builder.h"
#include "platform/core/shell/shell.h"
#include "platform/headless/headless_ui.h"
#include "platform/headless/recorded_command_shortcuts.h"
#include "platform/headless/recorded_launcher.h"

namespace platform::headless {

class HeadlessBackend;

// One event as the page received it.
struct ReceivedEvent {
  std::string event;
  Json payload;
};

// A notice of the application's own, as the desktop showed it.
// A save dialog that is open, waiting for the test to answer it as the user would.
struct OpenSaveDialog {
  SaveDialog dialog;
  SaveDialogDone done;
  bool open = true;
};

struct ShownNotice {
  Notice notice;
  NoticeHandlers handlers;
  bool open = true;  // until the user chose an action or dismissed it
};

class HeadlessWindow final : public NativeWindow {
 public:
  HeadlessWindow(HeadlessBackend& owner, const WindowDefinition& definition);

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Status set_outer_position(LogicalPosition position) override;
  Result<std::optional<Monitor>> primary_monitor() override;
  void load(const std::string& href) override;
  WindowFacts facts() override;
  Result<WindowPlacement> placement() override;
  WebviewPlacement webview_placement() override;
  Status apply(const WindowChange& change) override;
  void post_message(const PageMessage& message) override;
  void clear_browsing_data(std::function<void(Status)> done) override;

  // The record.
  std::vector<std::string> calls;  // "show", "hide", "unminimize", "set_focus", "position", ...
  std::vector<std::string> loads;  // every address it was told to load
  std::vector<ReceivedEvent> events;
  std::optional<LogicalPosition> position;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  std::string title;
  // Operations ("show", "set_focus", "position", ...) that fail with this text.
  std::map<std::string, std::string> failing;

 private:
  Status record(const std::string& call);

  HeadlessBackend& owner_;
  std::string label_;
};

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  Status start(const Context& context, BackendHost& host) override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WindowDefinition& definition,
                                                      NativeWindow* related) override;
  void present_new(NativeWindow& window) override;
  std::vector<Monitor> monitors() override { return monitors_; }
  Result<PhysicalPosition> cursor_position() override { return PhysicalPosition{}; }
  Result<std::string> user_folder(const Json& directory) override;
  Status set_theme(std::optional<std::string> theme) override;
  Result<std::unique_ptr<hotkey::HotkeyBackend>> open_hotkeys(
      hotkey::HotkeyBackend::Handler handler) override;
  DesktopLauncher& desktop_launcher() override { return launcher; }
  hotkey::CommandShortcuts* command_shortcuts() override {
    return desktop_shortcuts ? &*desktop_shortcuts : nullptr;
  }
  ui::UiBackend& ui() override { return ui_record; }
  void notify(Notice notice, NoticeHandlers handlers) override;
  void choose_save_path(SaveDialog dialog, SaveDialogDone done) override;
  void post(Task task) override;
  bool on_main_thread() const override;
  TimerId start_timer(std::chrono::milliseconds delay, Task task) override;
  void cancel_timer(TimerId id) override;
  void run(Task ready) override;
  void quit() override;

  // What the test sets up.
  std::vector<Monitor> monitors_;
  std::optional<size_t> primary_;                   // index into monitors_; none: no primary
  std::optional<std::string> monitor_query_error;   // the primary monitor query fails
  std::map<std::string, std::string> folders;       // "Download" -> path
  std::map<std::string, std::string> create_error;  // window label -> error of its creation
  // Window label -> the calls of its window that fail, with their error.
  std::map<std::string, std::map<std::string, std::string>> failing_calls;
  std::optional<std::string> hotkey_error;  // registering any shortcut fails
  // How far the bound shortcuts reach (everywhere when unset).
  std::optional<hotkey::Reach> hotkey_reach;
  // The desktop's own custom shortcuts, when the test gives the desktop some.
  std::optional<RecordedCommandShortcuts> desktop_shortcuts;
  std::optional<std::string> start_error;
  RecordedLauncher launcher;  // what the desktop was handed
  // Images, menus and trays: what the test scripts and what was shown.
  HeadlessUi ui_record;
  // Every notice shown, in order; with notice_error set, each one fails with it instead.
  std::vector<ShownNotice> notices;
  std::optional<std::string> notice_error;
  // Every save dialog shown, in order.
  std::vector<OpenSaveDialog> save_dialogs;

  // What a test does. Runs on the calling thread, which is the main thread here.
  // Runs posted tasks (and the ready step) until none is left.
  void run_until_idle();
  // Moves the fake clock on and fires the timers that are due.
  void advance(std::chrono::milliseconds by);
  // A page in `label` posts a bridge message; the answer, if it came before this returns.
  std::optional<CommandResult> call(const std::string& label, const std::string& command,
                                    Json args = Json::object());
  std::optional<CommandResult> call_from(const std::string& label, const FrameFacts& frame,
                                         const std::string& raw);
  // The user asks the window to close (its close button).
  void request_close(const std::string& label);
  // The window is destroyed (closed for good).
  void destroy(const std::string& label);
  // The hot-key service reports a shortcut's notice.
  void press(const hotkey::Shortcut& shortcut, hotkey::ShortcutState state, uint32_t id);
  bool hotkey_registered(const hotkey::Shortcut& shortcut) const;
  // The user chooses an action of notices[index], or closes it.
  void choose(size_t index, const std::string& action);
  void dismiss(size_t index);
  // The user answers save_dialogs[index]: a path, or nothing (Cancel).
  void answer_save_dialog(size_t index, std::optional<std::string> path);
  HeadlessWindow* window(const std::string& label);
  bool quit_requested() const { return quit_; }

  BackendHost& host() { return *host_; }

 private:
  struct Timer {
    std::chrono::milliseconds due;
    Task task;
  };
  class FakeHotkeys;

  BackendHost* host_ = nullptr;
  std::thread::id main_thread_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
  std::map<TimerId, Timer> timers_;
  TimerId next_timer_ = 1;
  std::chrono::milliseconds now_{0};
  std::optional<Task> ready_;
  bool quit_ = false;
  std::vector<HeadlessWindow*> windows_;  // owned by the shell
  FakeHotkeys* hotkeys_ = nullptr;        // owned by whoever opened them
  friend class HeadlessWindow;
};

// A shell on the headless back-end, started but not running: the test drives its loop.
struct HeadlessApplication {
  std::unique_ptr<Shell> shell;
  HeadlessBackend* backend = nullptr;  // owned by the shell

  // Runs the ready step (set-up) and what it posted.
  void start_loop();
};

// `configure` sets the back-end up before the shell starts.
Result<HeadlessApplication> make_headless_application(
    Builder builder, Context context, std::function<void(HeadlessBackend&)> configure = {});

}  // namespace platform::headless
