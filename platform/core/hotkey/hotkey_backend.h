#pragma once
// What every hot-key back-end offers the global-shortcut plug-in: the X11 key grab and the
// desktop portal's GlobalShortcuts. Binding may need the desktop's answer (a portal may ask the
// user), so its outcome comes through a callback, on the thread of the back-end's main context.

#include <functional>
#include <optional>
#include <string>

#include "platform/base/result.h"
#include "platform/core/hotkey/shortcut.h"

namespace platform::hotkey {

// How far a bound shortcut reaches: a grab made through XWayland sees keys only while an X11
// window has the focus.
enum class Reach { everywhere, x11_windows };

// Which way a shortcut was bound, as the log and the application see it.
struct Route {
  std::string name;  // "portal", "kglobalaccel", "x11"; empty for a back-end of one way
  Reach reach = Reach::everywhere;
  friend bool operator==(const Route&, const Route&) = default;
};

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
  // The way a bound shortcut took; nullopt while it is not bound.
  virtual std::optional<Route> route(const Shortcut& shortcut) const {
    return is_registered(shortcut) ? std::optional<Route>(Route{}) : std::nullopt;
  }
};

}  // namespace platform::hotkey
