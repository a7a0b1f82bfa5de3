#pragma once
// GNOME's custom shortcuts (Settings, Keyboard, Custom Shortcuts) through its own settings
// schemas: the list of them in org.gnome.settings-daemon.plugins.media-keys, each one a
// relocatable org.gnome.settings-daemon.plugins.media-keys.custom-keybinding with a name, a
// command and a binding. GNOME's settings daemon runs the command on the binding.

#include <memory>
#include <string>

#include "platform/core/hotkey/command_shortcuts.h"

namespace platform::gtk {

class GnomeCustomShortcuts final : public hotkey::CommandShortcuts {
 public:
  // Null unless XDG_CURRENT_DESKTOP names GNOME and both schemas are installed.
  static std::unique_ptr<GnomeCustomShortcuts> find();
  // The same, whatever the desktop says (for tests).
  static std::unique_ptr<GnomeCustomShortcuts> open();

  std::string desktop() const override { return "GNOME"; }
  bool runs(const std::string& command) const override;
  // Added under the first free ".../custom-keybindings/customN/" path, as GNOME's Settings adds
  // them, so that it shows and edits it like its own.
  Status add(const std::string& name, const std::string& command,
             const hotkey::Shortcut& shortcut) override;

  // "<Control><Shift>space": the binding as the schema spells it.
  static std::string binding(const hotkey::Shortcut& shortcut);

 private:
  GnomeCustomShortcuts() = default;
};

}  // namespace platform::gtk
