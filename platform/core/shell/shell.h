#pragma once
// The application, written once over a back-end: the window registry, the plug-ins, the router
// with the platform's command families, events, the navigation admit loop and the decision of
// what is local content. The back-end only makes native windows and runs the loop.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/bridge/events.h"
#include "platform/core/bridge/router.h"
#include "platform/core/builder.h"

namespace platform {

namespace families {
class UiState;
}

class Shell final : public Application, public App, private BackendHost {
 public:
  Shell(Builder builder, Context context, std::unique_ptr<Backend> backend);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Starts the back-end, registers the families and plug-ins and initialises the plug-ins; an
  // error means building the application failed.
  Status start();

  // Application
  App& app() override { return *this; }
  [[noreturn]] void run() override;
  // Runs the loop until an exit request; returns its status instead of ending the process.
  int run_loop();
  // For a loop that the caller drives (tests): the loop counts as running, and set-up runs now.
  void run_driven();
  // The status of the last exit request.
  int exit_status() const { return exit_status_; }

  // App
  const Context& context() const override { return context_; }
  const Logger& logger() const override { return logger_; }
  Result<Window*> build_window(const WindowDefinition& definition, WindowHooks hooks) override;
  Window* get_window(std::string_view label) override;
  std::vector<Window*> windows() override;
  Plugin* plugin(std::string_view name) override;
  Status emit(std::string_view event, const Json& payload) override;
  Status emit_to(std::string_view target, std::string_view event, const Json& payload) override;
  Status emit_to_or_hold(std::string_view target, std::string_view event, const Json& payload,
                         std::chrono::milliseconds hold) override;
  void post(std::function<void()> task) override;
  void request_exit(int status) override;
  Result<std::string> user_folder(const Json& directory) override;
  Result<std::unique_ptr<hotkey::HotkeyBackend>> open_hotkeys(
      hotkey::HotkeyBackend::Handler handler) override;
  DesktopLauncher* desktop_launcher() override { return &backend_->desktop_launcher(); }
  hotkey::CommandShortcuts* command_shortcuts() override { return backend_->command_shortcuts(); }
  void notify(Notice notice, NoticeHandlers handlers) override {
    backend_->notify(std::move(notice), std::move(handlers));
  }
  void choose_save_path(SaveDialog dialog, SaveDialogDone done) override {
    backend_->choose_save_path(std::move(dialog), std::move(done));
  }

  Backend& backend() { return *backend_; }
  NativeWindow* native_window(std::string_view label);
  const bridge::Router& router() const { return router_; }

 private:
  struct Entry {
    std::unique_ptr<NativeWindow> window;
    WindowHooks hooks;
    bool destroyed = false;
  };

  // BackendHost
  void window_event(NativeWindow& window, const WindowEvent& event) override;
  void bridge_message(NativeWindow& window, std::string_view raw, const FrameFacts& frame,
                      std::function<void(CommandResult)> answer) override;
  void frame_cleared(NativeWindow& window, uint64_t frame_id) override;
  void window_shown(NativeWindow& window) override;
  void documents_gone(NativeWindow& window) override;
  bool admits(const NativeWindow& window, const url::Url& target) override;
  const DownloadHook* download_hook(NativeWindow& window) override;
  const PrintHook* print_hook(NativeWindow& window) override;
  void first_page_loaded() override;
  const std::vector<std::string>& frame_scripts() const override { return frame_scripts_; }
  const PermissionHook& permission_hook() const override { return permission_hook_; }
  void notification_clicked(const WebviewRef& webview) override;

  Entry* entry_of(const NativeWindow& window);
  Caller caller_for(NativeWindow& window, const FrameFacts& frame) const;
  std::string resolve_content(const WindowContent& content) const;
  void deliver(const bridge::Delivery& delivery);
  void run_deferred_loads();
  void ready();

  Builder builder_;
  Context context_;
  Logger logger_;
  std::unique_ptr<Backend> backend_;
  bridge::EventRegistry events_;
  bridge::Router router_;
  std::shared_ptr<families::UiState> ui_;  // the image, menu, tray and resources families'
  std::vector<std::string> frame_scripts_;
  PermissionHook permission_hook_;
  std::vector<Entry> windows_;
  std::atomic<bool> loop_running_{false};
  std::atomic<int> exit_status_{0};
  // Pages of hidden windows that wait for the first window's page: (label, address).
  std::vector<std::pair<std::string, std::string>> deferred_loads_;
  std::optional<Backend::TimerId> deferred_timeout_;
  bool first_load_finished_ = false;
};

// The shell on `backend`, started: what build_application() returns for each back-end.
Result<std::unique_ptr<Shell>> make_shell(Builder builder, Context context,
                                          std::unique_ptr<Backend> backend);

}  // namespace platform
