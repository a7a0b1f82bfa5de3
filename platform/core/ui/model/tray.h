#pragma once
// A tray as a page describes it, and the handle of the one the desktop shows.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/ui/model/image.h"
#include "platform/core/ui/model/menu.h"

namespace platform::ui {

// A tray as the desktop shows it (the back-end's); it goes from the desktop when destroyed,
// which is when its tray goes.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // The tray or a menu changed; `revision` is the model's.
  virtual void update(uint64_t revision) = 0;
};

struct Tray {
  uint64_t rid = 0;
  std::string id;
  std::string title;
  std::string tooltip;
  ImagePtr icon;
  bool icon_as_template = false;
  MenuPtr menu;
  bool visible = true;
  bool show_menu_on_left_click = true;
  std::string temp_dir;
  std::unique_ptr<TrayIcon> shown;
};
using TrayPtr = std::shared_ptr<Tray>;

}  // namespace platform::ui
