#pragma once
// What every hot-key back-end offers the global-shortcut plug-in: the X11 key grab and the
// desktop portal's GlobalShortcuts. Binding may need the desktop's answer (a portal may ask the
// user), so its outcome comes through a callback, on the thread of the back-end's main context.

#include <functional>
#include <string>

#include "platform/base/result.h"
#include "platform/core/hotkey/shortcut.h"

namespace platform::hotkey {

class HotkeyBackend {
 public:
  // Presses and releases of the shortcuts bound through the back-end.
  using Handler = std::function<void(const Shortcut&, const ShortcutEvent&)>;
  using Done = std::function<void(Status)>;

  virtual ~HotkeyBackend() = default;

  // `description` says what the shortcut does, for desktops that show it to the user. `done`
  // runs once, possibly before bind returns.
  virtual void bind(const Shortcut& shortcut, const std::string& description, Done done) = 0;
  virtual Status unregister(const Shortcut& shortcut) = 0;
  virtual Status unregister_all() = 0;
  virtual bool is_registered(const Shortcut& shortcut) const = 0;
};

}  // namespace platform::hotkey
