#pragma once
// Find in page: a search bar above a web view, driven by the engine's find controller.
// Incremental; Enter and F3 go to the next match, Shift+Enter and Shift+F3 to the previous one;
// the number of matches shows beside the entry; Escape closes it and gives the page the focus.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace platform::gtk {

class FindBar {
 public:
  explicit FindBar(WebKitWebView* view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The bar, to be packed above the web view; it takes no room while closed.
  GtkWidget* widget() const { return GTK_WIDGET(bar_); }

  // Opens the bar (or, when open, focuses it again) with its text selected.
  void open();
  bool is_open() const;
  void next();
  void previous();

 private:
  void search();
  void closed();
  void show_count(guint matches);

  WebKitWebView* view_;
  WebKitFindController* finder_;
  GtkSearchBar* bar_;
  GtkSearchEntry* entry_;
  GtkLabel* count_;
};

}  // namespace platform::gtk
