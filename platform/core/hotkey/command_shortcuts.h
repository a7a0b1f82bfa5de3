#pragma once
// The desktop's own custom shortcuts, each of which runs a command (GNOME's "Custom Shortcuts"):
// where the desktop lets no application have a system-wide shortcut, the application can offer
// to add one that runs a command of its own. Only ever added after the user said so.

#include <string>

#include "platform/base/result.h"
#include "platform/core/hotkey/shortcut.h"

namespace platform::hotkey {

class CommandShortcuts {
 public:
  virtual ~CommandShortcuts() = default;
  // The desktop's name for them, for texts the user reads ("GNOME").
  virtual std::string desktop() const = 0;
  // Whether one of them runs exactly `command`.
  virtual bool runs(const std::string& command) const = 0;
  // Adds one named `name` that runs `command` on `shortcut`.
  virtual Status add(const std::string& name, const std::string& command,
                     const Shortcut& shortcut) = 0;
};

}  // namespace platform::hotkey
