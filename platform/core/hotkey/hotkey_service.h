#pragma once
// System-wide shortcuts as a back-end offers them: X11 key grabs, a desktop portal, a test's
// fake keyboard. The global-shortcut plug-in works through this and knows no back-end.

#include <functional>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/hotkey/shortcut.h"

namespace platform::hotkey {

class HotkeyService {
 public:
  // Called on the main thread once when a shortcut's keys go down (holding them does not
  // repeat it) and once when its key comes up again. It may register and unregister shortcuts.
  using Handler = std::function<void(const Shortcut&, const ShortcutEvent&)>;

  virtual ~HotkeyService() = default;
  // Errors carry a text fit for a log line (the combination is taken, no such key, ...).
  virtual Status register_shortcut(const Shortcut& shortcut) = 0;
  virtual Status unregister(const Shortcut& shortcut) = 0;
  virtual Status unregister_all() = 0;
  virtual bool is_registered(const Shortcut& shortcut) const = 0;
};

}  // namespace platform::hotkey
