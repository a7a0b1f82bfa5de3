#pragma once
// Images, menus and trays without a display: decoding is scripted by the test, and every popup,
// menu bar and tray shown is a record that a test reads and plays the user on (choosing an item,
// clicking a tray).

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/ui/ui_backend.h"

namespace platform::headless {

class HeadlessUi final : public ui::UiBackend {
 public:
  struct Popup {
    std::string window;
    std::vector<ui::ItemPtr> items;
    std::optional<ui::MenuPoint> at;  // none: at the pointer
    ui::ItemChosen chosen;
  };
  struct Bar {
    std::vector<ui::ItemPtr> items;
    ui::ItemChosen chosen;
    int builds = 0;
  };
  struct ShownTray {
    const ui::Tray* tray = nullptr;
    ui::ItemChosen chosen;
    ui::TrayInput input;
    uint64_t revision = 0;
  };

  Result<ui::Image> decode_image(std::span<const uint8_t> bytes) override;
  Result<ui::Image> read_image(const std::string& path) override;
  bool popup_menu(NativeWindow& window, const ui::MenuNode& menu, std::optional<ui::MenuPoint> at,
                  ui::ItemChosen chosen) override;
  void set_menu_bar(NativeWindow& window, const ui::MenuNode* menu, ui::ItemChosen chosen) override;
  std::unique_ptr<ui::TrayIcon> show_tray(const ui::Tray& tray, uint64_t revision,
                                          ui::ItemChosen chosen, ui::TrayInput input) override;
  void run_predefined(NativeWindow& window, std::string_view item) override;
  void window_gone(const std::string& label) override;

  // What the test sets up: the images that bytes (as a string) and files decode to; anything
  // else fails to decode. Windows whose web view is not on screen.
  std::map<std::string, ui::Image> images_from_bytes;
  std::map<std::string, ui::Image> images_from_files;
  std::set<std::string> offscreen;

  // The record.
  std::vector<Popup> popups;            // every popup, the last one open
  std::map<std::string, Bar> bars;      // by window label
  std::map<uint64_t, ShownTray> trays;  // by the tray's rid, while shown
  std::vector<std::string> predefined;  // "<window>|<item>"
  std::vector<std::string> windows_gone;

 private:
  class Icon;
};

}  // namespace platform::headless
