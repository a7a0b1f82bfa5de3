#pragma once
// The GTK 3 + WebKitGTK 4.1 back-end on X11: the event loop, the native windows with their web
// views, monitors, user folders and the X11 hot keys. Everything else is the shell's.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/gtk/gio_launcher.h"
#include "platform/gtk/hotkey/kglobalaccel_hotkey_service.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/printing.h"
#include "platform/gtk/ui/gtk_ui.h"

namespace platform::gtk {

class GtkBackend final : public Backend {
 public:
  GtkBackend() = default;
  ~GtkBackend() override;

  Status start(const Context& context, BackendHost& host) override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WindowDefinition& definition,
                                                      NativeWindow* related) override;
  void present_new(NativeWindow& window) override;
  std::vector<Monitor> monitors() override;
  Result<PhysicalPosition> cursor_position() override;
  Result<std::string> user_folder(const Json& directory) override;
  Status set_theme(std::optional<std::string> theme) override;
  Result<std::unique_ptr<hotkey::HotkeyBackend>> open_hotkeys(
      hotkey::HotkeyBackend::Handler handler) override;
  // The application as KDE's global shortcut service lists it.
  hotkey::KGlobalAccelHotkeyService::Component kde_component() const;
  DesktopLauncher& desktop_launcher() override { return launcher_; }
  hotkey::CommandShortcuts* command_shortcuts() override { return command_shortcuts_.get(); }
  ui::UiBackend& ui() override { return *ui_; }
  void notify(Notice notice, NoticeHandlers handlers) override;
  void choose_save_path(SaveDialog dialog, SaveDialogDone done) override;
  void post(Task task) override;
  bool on_main_thread() const override;
  TimerId start_timer(std::chrono::milliseconds delay, Task task) override;
  void cancel_timer(TimerId id) override;
  void run(Task ready) override;
  void quit() override;

  // For the windows and their signal handlers.
  BackendHost& host() { return *host_; }
  GdkPixbuf* default_icon() const { return default_icon_; }
  GtkShellWindow* window_of(WebKitWebView* view);
  DesktopNotifications& notifications() { return *notifications_; }
  PrintSession& printing() { return *printing_; }
  // What every web view is built with: its pages' sound without a user's gesture, when the
  // permission hook allows it; null for the engine's defaults.
  WebKitWebsitePolicies* website_policies() const { return website_policies_; }

 private:
  BackendHost* host_ = nullptr;
  std::string identifier_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebsitePolicies* website_policies_ = nullptr;
  GdkPixbuf* default_icon_ = nullptr;
  GMainContext* main_context_ = nullptr;
  std::map<TimerId, guint> timers_;
  TimerId next_timer_ = 1;
  // The theme preference the desktop gave before set_theme changed it.
  std::optional<bool> desktop_prefers_dark_;
  std::unique_ptr<DesktopNotifications> notifications_;
  std::unique_ptr<PrintSession> printing_;
  GioLauncher launcher_;
  std::unique_ptr<hotkey::CommandShortcuts> command_shortcuts_;
  std::unique_ptr<GtkUi> ui_;
};

}  // namespace platform::gtk
