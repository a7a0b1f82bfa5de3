#pragma once
// The toolkit's part of the image, menu and tray plug-ins (platform/core/ui/ui_backend.h): GTK
// menus and menu bars made from the model, trays as StatusNotifierItems on the session bus, and
// images through GdkPixbuf. Main thread only.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "platform/core/log.h"
#include "platform/core/ui/ui_backend.h"

namespace platform::gtk {

GdkPixbuf* pixbuf_from_image(const ui::Image& image);  // a new reference
Result<ui::Image> image_from_pixbuf(GdkPixbuf* pixbuf);

// Fills `shell` (a GtkMenu or a GtkMenuBar) with the items of `menu`; choosing one calls
// `chosen`.
void fill_menu(GtkMenuShell* shell, const ui::MenuNode& menu, const ui::ItemChosen& chosen,
               GtkAccelGroup* accel);

// `tray` exported on the session bus (when there is one) until the result is destroyed.
std::unique_ptr<ui::TrayIcon> export_tray(const ui::Tray& tray, uint64_t revision,
                                          ui::ItemChosen chosen, ui::TrayInput input,
                                          const Logger& logger);

class GtkUi final : public ui::UiBackend {
 public:
  explicit GtkUi(const Logger& logger) : logger_(logger) {}
  ~GtkUi() override;
  GtkUi(const GtkUi&) = delete;
  GtkUi& operator=(const GtkUi&) = delete;

  Result<ui::Image> decode_image(std::span<const uint8_t> bytes) override;
  Result<ui::Image> read_image(const std::string& path) override;
  bool popup_menu(NativeWindow& window, const ui::MenuNode& menu, std::optional<ui::MenuPoint> at,
                  ui::ItemChosen chosen) override;
  void set_menu_bar(NativeWindow& window, const ui::MenuNode* menu, ui::ItemChosen chosen) override;
  std::unique_ptr<ui::TrayIcon> show_tray(const ui::Tray& tray, uint64_t revision,
                                          ui::ItemChosen chosen, ui::TrayInput input) override;
  void run_predefined(NativeWindow& window, std::string_view item) override;
  void window_gone(const std::string& label) override;

 private:
  struct Bar {
    GtkWidget* bar = nullptr;
    GtkAccelGroup* accel = nullptr;
  };

  const Logger& logger_;
  std::map<std::string, Bar, std::less<>> bars_;           // by window label
  std::map<std::string, GtkWidget*, std::less<>> popups_;  // the last popup, by window label
};

}  // namespace platform::gtk
