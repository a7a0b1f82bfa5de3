#pragma once
// System-wide shortcuts through KDE's own global shortcut service, org.kde.kglobalaccel on the
// session bus (KWin serves it in a Plasma session, Wayland or X11). Each shortcut is an action
// of the application's component there, so the user sees it, under the application's name, in
// System Settings and may give it other keys; presses come as the component's
// globalShortcutPressed and globalShortcutReleased signals, whatever keys the user chose.
// Everything is answered on the main context given to open().

#include <glib.h>

#include <memory>
#include <string>

#include "platform/base/result.h"
#include "platform/core/hotkey/hotkey_backend.h"
#include "platform/core/log.h"

namespace platform::hotkey {

class KGlobalAccelHotkeyService final : public HotkeyBackend {
 public:
  static constexpr const char* kLogTarget = "hotkey";

  // The application as the service lists it: `component` its identifier (the name of its
  // desktop entry without ".desktop"), `friendly_name` what the user reads.
  struct Component {
    std::string component;
    std::string friendly_name;
  };

  // Fails with a readable text when there is no session bus, nobody serves the name (it is
  // never started for the purpose) or, with `require_compositor`, KWin does not serve it itself.
  // Signals of the wrong types are ignored, with a warning to `logger` (which outlives the
  // service).
  static Result<std::unique_ptr<KGlobalAccelHotkeyService>> open(Handler handler,
                                                                 Component component,
                                                                 GMainContext* context,
                                                                 const Logger* logger,
                                                                 bool require_compositor);
  ~KGlobalAccelHotkeyService() override;
  KGlobalAccelHotkeyService(const KGlobalAccelHotkeyService&) = delete;
  KGlobalAccelHotkeyService& operator=(const KGlobalAccelHotkeyService&) = delete;

  // Registers the action (its name: the shortcut's text; `description` its friendly name) with
  // the shortcut as its default and, unless the user gave it other keys, its keys. Refused
  // when the service gives it no keys (another component holds them).
  void bind(const Shortcut& shortcut, const std::string& description, Done done) override;
  // The action goes inactive; the user's choice of keys for it stays with the service.
  Status unregister(const Shortcut& shortcut) override;
  Status unregister_all() override;
  bool is_registered(const Shortcut& shortcut) const override;

  struct Impl;

 private:
  explicit KGlobalAccelHotkeyService(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::hotkey
