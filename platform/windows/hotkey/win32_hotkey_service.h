#pragma once
// System-wide shortcuts on Windows: each registered shortcut is a system hot key (RegisterHotKey,
// auto-repeat suppressed) of a message-only window of the service's own. The system says when
// the keys go down (WM_HOTKEY) but not when they come up, so a thread of the service checks the
// key every 50 ms after a press until it is let go, and hands the release to the window's thread.
// Both notices reach the handler on the thread that opened the service, which must run a message
// loop; every call is made on that thread.

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/result.h"
#include "platform/core/hotkey/hotkey_backend.h"
#include "platform/core/hotkey/shortcut.h"

namespace platform::hotkey {

class Win32HotkeyService final : public HotkeyBackend {
 public:
  using Handler = HotkeyBackend::Handler;
  static constexpr std::chrono::milliseconds kReleasePoll{50};

  static Result<std::unique_ptr<Win32HotkeyService>> open(Handler handler);
  ~Win32HotkeyService() override;
  Win32HotkeyService(const Win32HotkeyService&) = delete;
  Win32HotkeyService& operator=(const Win32HotkeyService&) = delete;

  // Fails, holding nothing, when another program holds the combination or the keyboard layout
  // has no such key.
  Status register_shortcut(const Shortcut& shortcut);
  // register_shortcut, answered before it returns; Windows has no use for the description.
  void bind(const Shortcut& shortcut, const std::string& description, Done done) override;
  Status unregister(const Shortcut& shortcut) override;
  Status unregister_all() override;
  bool is_registered(const Shortcut& shortcut) const override;

  struct Impl;

 private:
  explicit Win32HotkeyService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The virtual key that the physical key `code` has in the calling thread's keyboard layout:
// keys that print a character are found by their place (scan code), so KeyA is the key right of
// Caps Lock whatever letter the layout gives it. None: the layout has no such key.
std::optional<UINT> virtual_key(Code code);

}  // namespace platform::hotkey
