#pragma once
// A GTK window holding one WebKit web view, built from a window definition.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/core/backend.h"
#include "platform/gtk/find_bar.h"
#include "platform/gtk/page_recovery.h"
#include "platform/gtk/returned_keys.h"

namespace platform::gtk {

class GtkBackend;

class GtkShellWindow final : public NativeWindow {
 public:
  // `related` shares its web process with the new web view, when given.
  GtkShellWindow(GtkBackend& owner, const WindowDefinition& definition, WebKitWebContext* context,
                 WebKitUserContentManager* content, WebKitWebView* related);
  ~GtkShellWindow() override;
  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Status set_outer_position(LogicalPosition position) override;
  Result<std::optional<Monitor>> primary_monitor() override;

  // Starts loading the content; separate from construction so that the caller decides when.
  void load(const std::string& href) override;
  WindowFacts facts() override;
  Result<WindowPlacement> placement() override;
  WebviewPlacement webview_placement() override;
  Status apply(const WindowChange& change) override;
  void post_message(const PageMessage& message) override;
  void clear_browsing_data(std::function<void(Status)> done) override;

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  bool destroyed() const { return window_ == nullptr; }
  GtkBackend& owner() { return owner_; }
  const PageRecovery& recovery() const { return *recovery_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  void apply_definition();
  void cancel_pending_show();

  int scale() const;

  GtkBackend& owner_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
  guint pending_show_ = 0;  // an idle source that shows a window that cannot take the focus
  gulong first_load_handler_ = 0;
  std::unique_ptr<PageRecovery> recovery_;
  std::unique_ptr<FindBar> find_bar_;            // with the browser keys only
  std::unique_ptr<ReturnedKeys> returned_keys_;  // where the focus can leave the web view
};

}  // namespace platform::gtk
