#pragma once
// The `global-shortcut` plug-in: system-wide shortcuts for the application, through the
// back-end's hot keys (on GTK: the desktop portal's GlobalShortcuts in a Wayland session that
// offers them, else an X11 key grab). One handler, given at construction, gets every press and
// release of every shortcut registered here, through code or through the commands, on the main
// thread.
//
// Commands ("plugin:global-shortcut|<command>"), arguments as a JSON object:
//   register        {"shortcut": "Control+Shift+Space"} or {"shortcuts": [...]}  -> null
//   register_all    {"shortcuts": [...]}                                          -> null
//   unregister      {"shortcut": "..."} or {"shortcuts": [...]}                   -> null
//   unregister_all  {}                                                             -> null
//   is_registered   {"shortcut": "..."}                                            -> bool

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/access/description.h"
#include "platform/core/app.h"
#include "platform/core/bridge/table_family.h"
#include "platform/core/hotkey/hotkey_backend.h"
#include "platform/core/hotkey/shortcut.h"
#include "platform/core/plugin.h"

namespace platform::services {

class GlobalShortcutPlugin : public Plugin {
 public:
  static constexpr std::string_view kName = "global-shortcut";
  using Handler = std::function<void(App&, const hotkey::Shortcut&, const hotkey::ShortcutEvent&)>;

  explicit GlobalShortcutPlugin(Handler handler);
  // "global-shortcut": its commands; the default set grants none of them.
  static access::ComponentDescription component();
  ~GlobalShortcutPlugin() override;

  using Done = std::function<void(Status)>;

  // Keeps the application; opens the back-end's hot keys only when the first shortcut is
  // registered, so an application without a display starts all the same.
  Status initialize(App& app) override;
  bool handle_command(App& app, std::string_view command, const Invocation& invocation,
                      Reply& reply) override;

  // Main thread, after initialize(). `done` runs once the desktop has answered, on the main
  // thread, possibly before this returns (X11 answers at once; a portal may ask the user).
  // Errors carry a text fit for a log line: no X11 display, the combination taken by another
  // program, no such key, the portal's refusal. `description` is shown by desktops that list
  // the shortcuts of an application.
  void register_shortcut(const hotkey::Shortcut& shortcut, Done done, std::string description = {});
  // All or none: on an error the ones registered by this call are released again.
  void register_all(std::vector<hotkey::Shortcut> shortcuts, Done done);
  Status unregister(const hotkey::Shortcut& shortcut);
  Status unregister_all();
  bool is_registered(const hotkey::Shortcut& shortcut) const;
  // The way a bound shortcut took (the portal, the X11 grab, ...); nullopt while not bound.
  std::optional<hotkey::Route> route(const hotkey::Shortcut& shortcut) const;

 private:
  Result<hotkey::HotkeyBackend*> service();

  Handler handler_;
  App* app_ = nullptr;
  std::unique_ptr<hotkey::HotkeyBackend> service_;
  bridge::CommandTable commands_;
};

}  // namespace platform::services
