#pragma once
// What the four UI families share on GTK: the model, the menus on screen and the windows watched
// for their end. Main thread only.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/app.h"
#include "platform/core/command.h"
#include "platform/core/ui/model/ui_model.h"

namespace platform::gtk {

class GtkShellWindow;

inline constexpr std::string_view kMenuEvent = "menu:activated";
inline constexpr std::string_view kTrayEvent = "tray:event";

GdkPixbuf* pixbuf_from_image(const ui::Image& image);  // a new reference
Result<ui::Image> image_from_pixbuf(GdkPixbuf* pixbuf);

class UiState {
 public:
  explicit UiState(App& app);
  ~UiState();
  UiState(const UiState&) = delete;
  UiState& operator=(const UiState&) = delete;

  // Answers and returns true, or returns false for a command no family here has.
  bool handle(std::string_view family, std::string_view command, const Invocation& inv,
              Reply& reply);

  // An item was chosen in a menu on screen (or over the tray's menu protocol); `checked` is the
  // new state of a check item when the toolkit already toggled it.
  void activate(const std::string& owner, const std::string& shown_in, const ui::ItemPtr& item,
                std::optional<bool> checked);
  void emit_tray_event(const std::string& owner, const ui::Tray& tray, Json payload);

  App& app() { return app_; }
  ui::UiModel& model() { return model_; }

 private:
  struct Bar {
    ui::MenuPtr menu;
    std::string owner;  // the web view whose page made the menu
    GtkWidget* bar = nullptr;
    GtkAccelGroup* accel = nullptr;
    uint64_t built = 0;  // the model revision it shows
  };
  struct Watched {
    GtkWindow* window = nullptr;
    gulong handler = 0;
  };

  Result<Json> from_bytes(const Invocation& inv);
  Result<Json> from_path(const Invocation& inv);
  Json add_image(const Invocation& inv, ui::Image image);  // {rid, width, height}
  Result<Json> popup(const Invocation& inv);
  Result<Json> set_window_menu(const Invocation& inv, std::string label);
  Result<GtkShellWindow*> window_arg(const Invocation& inv);

  void watch(const std::string& label);
  void window_gone(const std::string& label);
  static void on_window_destroy(GtkWidget* widget, gpointer data);
  // Brings menu bars and trays in line with the model, now or (from inside a menu) soon.
  void refresh();
  void refresh_soon();
  void sync_trays();
  void build_bar(const std::string& label, Bar& bar);

  App& app_;
  ui::UiModel model_;
  std::map<std::string, Watched, std::less<>> watched_;
  std::map<std::string, Bar, std::less<>> bars_;           // by window label
  std::map<std::string, GtkWidget*, std::less<>> popups_;  // the last popup, by window label
  guint refresh_source_ = 0;
};

// Fills `shell` (a GtkMenu or a GtkMenuBar) with the items of `menu`.
void fill_menu(UiState& state, GtkMenuShell* shell, const ui::MenuNode& menu,
               const std::string& owner, const std::string& shown_in, GtkAccelGroup* accel);

// A tray's exported item on the session bus; made for every tray the model holds.
std::shared_ptr<ui::TrayPresence> make_tray_presence(UiState& state, ui::Tray& tray,
                                                     const std::string& owner);
void sync_tray_presence(ui::TrayPresence& presence);

}  // namespace platform::gtk
