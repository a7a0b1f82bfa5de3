/*
 * Stands in for a display with plain records: decoding looks its input up in maps the test has
 * filled, and what is shown is stored with the callbacks through which a test plays the user. A
 * menu bar's record lasts until the bar is taken off or its window goes. A tray's record lasts as
 * long as the handle show_tray returns.
 */
#include "platform/headless/headless_ui.h"

#include "platform/core/backend.h"

namespace platform::headless {

// Holds only the key of its record, which its destructor erases, so the HeadlessUi must outlive
// it.
class HeadlessUi::Icon final : public ui::TrayIcon {
 public:
  Icon(HeadlessUi& owner, uint64_t rid) : owner_(owner), rid_(rid) {}
  ~Icon() override { owner_.trays.erase(rid_); }
  void update(uint64_t revision) override { owner_.trays[rid_].revision = revision; }

 private:
  HeadlessUi& owner_;
  uint64_t rid_;
};

Result<ui::Image> HeadlessUi::decode_image(std::span<const uint8_t> bytes) {
  // The whole input is the key: bytes 80, 78, 71 match only "PNG".
  auto found = images_from_bytes.find(std::string(bytes.begin(), bytes.end()));
  if (found == images_from_bytes.end())
    return make_error("unrecognised image format");
  return found->second;
}

Result<ui::Image> HeadlessUi::read_image(const std::string& path) {
  auto found = images_from_files.find(path);
  if (found == images_from_files.end())
    return make_error("No such file or directory");
  return found->second;
}

bool HeadlessUi::popup_menu(NativeWindow& window, const ui::MenuNode& menu,
                            std::optional<ui::MenuPoint> at, ui::ItemChosen chosen) {
  if (offscreen.contains(window.label()))
    return false;
  popups.push_back(Popup{window.label(), menu.items, at, std::move(chosen)});
  return true;
}

void HeadlessUi::set_menu_bar(NativeWindow& window, const ui::MenuNode* menu,
                              ui::ItemChosen chosen) {
  if (!menu) {
    bars.erase(window.label());
    return;
  }
  // A rebuild reuses the entry, so builds counts on; after an erase it starts again from 0.
  Bar& bar = bars[window.label()];
  bar.items = menu->items;
  bar.chosen = std::move(chosen);
  ++bar.builds;
}

std::unique_ptr<ui::TrayIcon> HeadlessUi::show_tray(const ui::Tray& tray, uint64_t revision,
                                                    ui::ItemChosen chosen, ui::TrayInput input) {
  // Keeps the tray's address, so a test sees later changes to the model.
  trays[tray.rid] = ShownTray{&tray, std::move(chosen), std::move(input), revision};
  return std::make_unique<Icon>(*this, tray.rid);
}

void HeadlessUi::run_predefined(NativeWindow& window, std::string_view item) {
  predefined.push_back(window.label() + "|" + std::string(item));
}

void HeadlessUi::window_gone(const std::string& label) {
  windows_gone.push_back(label);
  bars.erase(label);
}

}  // namespace platform::headless
