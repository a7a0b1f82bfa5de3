#pragma once
// System-wide shortcuts through the XDG desktop portal's GlobalShortcuts interface, for Wayland
// sessions: there an X11 key grab sees keys only while an X11 window has the focus. Each bound
// shortcut has a portal session of its own (a session binds once); the portal's Activated and
// Deactivated signals are its presses and releases. Everything goes over the session bus through
// GIO and is answered on the main context given to open().

#include <glib.h>

#include <cstdint>
#include <memory>

#include "platform/base/result.h"
#include "platform/core/hotkey/hotkey_backend.h"
#include "platform/core/log.h"

namespace platform::hotkey {

class PortalHotkeyService final : public HotkeyBackend {
 public:
  static constexpr const char* kLogTarget = "hotkey";

  // A Wayland session: WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE is "wayland".
  static bool wayland_session();

  // Connects to the session bus and reads the interface's version from the portal. Fails with a
  // readable text when there is no bus, no portal, or no GlobalShortcuts in it. Messages of the
  // portal that are not of the interface's types are ignored, with a warning to `logger`.
  static Result<std::unique_ptr<PortalHotkeyService>> open(Handler handler,
                                                           GMainContext* context = nullptr,
                                                           const Logger* logger = nullptr);
  ~PortalHotkeyService() override;
  PortalHotkeyService(const PortalHotkeyService&) = delete;
  PortalHotkeyService& operator=(const PortalHotkeyService&) = delete;

  // Creates a session and binds the shortcut in it with its preferred trigger; `done` runs when
  // the portal has answered (it may ask the user first). A refusal carries the portal's reason.
  void bind(const Shortcut& shortcut, const std::string& description, Done done) override;
  // Closes the shortcut's session, also while its binding is still being answered.
  Status unregister(const Shortcut& shortcut) override;
  Status unregister_all() override;
  bool is_registered(const Shortcut& shortcut) const override;

  uint32_t version() const;

  struct Impl;

 private:
  explicit PortalHotkeyService(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::hotkey
