#include "platform/gtk/ui/ui_state.h"

namespace platform::ui {
struct TrayPresence {};
}  // namespace platform::ui

namespace platform::gtk {
std::shared_ptr<ui::TrayPresence> make_tray_presence(UiState&, ui::Tray&, const std::string&) {
  return std::make_shared<ui::TrayPresence>();
}
void sync_tray_presence(ui::TrayPresence&) {}
}  // namespace platform::gtk
