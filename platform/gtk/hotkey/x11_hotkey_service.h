#pragma once
// System-wide shortcuts on an X11 display: each registered shortcut is a passive key grab on the
// root window, made on a connection of the service's own, and made again whenever the keymap
// changes (the key may then sit on another keycode, a lock on another modifier). Key events come in
// through a GLib source on that connection, so the handler runs on the thread that runs the given
// main context, with no polling.

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/hotkey/hotkey_backend.h"
#include "platform/core/hotkey/shortcut.h"

namespace platform::hotkey {

class X11HotkeyService final : public HotkeyBackend {
 public:
  // Called once when a shortcut's keys go down (holding them does not repeat it) and once when
  // its key comes up again. The handler may register and unregister shortcuts.
  using Handler = HotkeyBackend::Handler;

  // Connects to `display_name`, or to $DISPLAY when it is empty, and attaches the event source
  // to `context` (the calling thread's default context when null). Fails with a readable text
  // when there is no X11 display, as in a Wayland session without XWayland. Every other call
  // must be made on the thread that runs `context`.
  static Result<std::unique_ptr<X11HotkeyService>> open(Handler handler,
                                                        GMainContext* context = nullptr,
                                                        const std::string& display_name = {});
  ~X11HotkeyService() override;
  X11HotkeyService(const X11HotkeyService&) = delete;
  X11HotkeyService& operator=(const X11HotkeyService&) = delete;

  // Grabs the key with exactly the shortcut's modifiers, under every state of Caps Lock, Num Lock
  // and (where a modifier carries it) Scroll Lock. Fails, holding nothing of it, when another
  // client holds any of those grabs or the keyboard has no such key or modifier.
  Status register_shortcut(const Shortcut& shortcut);
  // register_shortcut, answered before it returns; X11 has no use for the description.
  void bind(const Shortcut& shortcut, const std::string& description, Done done) override;
  Status unregister(const Shortcut& shortcut) override;
  Status unregister_all() override;
  bool is_registered(const Shortcut& shortcut) const override;
  std::vector<Shortcut> registered() const;

  // The display this service is connected to, as Xlib names it (":1").
  const std::string& display_name() const;

  struct Impl;

 private:
  explicit X11HotkeyService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::hotkey
