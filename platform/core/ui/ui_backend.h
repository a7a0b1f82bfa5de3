#pragma once
// What only a toolkit can do for the image, menu and tray plug-ins: decode images, show menus
// (popups and menu bars) and trays. The plug-ins themselves (reading arguments, the model,
// answers, page events, resources going with their window) are the core's
// (platform/core/plugins/ui_plugins.h). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/ui/model/ui_model.h"

namespace platform {
class NativeWindow;
}

namespace platform::ui {

// The user chose `item` in a menu on screen. `checked`: a check item's new state when the
// toolkit toggled it itself; nullopt leaves the toggling to the plug-ins.
using ItemChosen = std::function<void(const ItemPtr& item, std::optional<bool> checked)>;
// The desktop's tray host clicked or scrolled a tray: {kind: "click", button, position: {x, y}}
// or {kind: "scroll", delta, orientation}.
using TrayInput = std::function<void(Json input)>;

// A place in a web view, in the toolkit's pixels from its top left, already clamped
// (platform/core/coordinates.h).
struct MenuPoint {
  int x = 0;
  int y = 0;
};

class UiBackend {
 public:
  virtual ~UiBackend() = default;

  // PNG, JPEG, ICO, ... into RGBA. An image over the model's caps (check_image_size) is
  // refused as soon as its size is known, before it is decoded.
  virtual Result<Image> decode_image(std::span<const uint8_t> bytes) = 0;
  // The same from a file: only a regular file of at most kMaxImageBytes, opened so that nothing
  // waits (a FIFO, a device). The error says why, for the log only.
  virtual Result<Image> read_image(const std::string& path) = 0;

  // Pops `menu` up over `window`'s web view at `at`, or at the pointer; false when the web view
  // is not on screen. A popup already open in the window goes.
  virtual bool popup_menu(NativeWindow& window, const MenuNode& menu, std::optional<MenuPoint> at,
                          ItemChosen chosen) = 0;
  // Shows `menu` as the window's menu bar, built anew from it (the plug-ins call again after a
  // change); null takes the bar away.
  virtual void set_menu_bar(NativeWindow& window, const MenuNode* menu, ItemChosen chosen) = 0;
  // Shows `tray` with its icon, title, tooltip, state and menu until the result is destroyed;
  // `tray` outlives the result.
  virtual std::unique_ptr<TrayIcon> show_tray(const Tray& tray, uint64_t revision,
                                              ItemChosen chosen, TrayInput input) = 0;
  // A predefined item other than "quit" ("copy", "minimize", "about", ...) was chosen in a menu
  // shown in `window`.
  virtual void run_predefined(NativeWindow& window, std::string_view item) = 0;
  // The window is being destroyed: its popup and menu bar go.
  virtual void window_gone(const std::string& label) = 0;
};

}  // namespace platform::ui
