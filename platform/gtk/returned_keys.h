#pragma once
// The web view hands a key press to the page and answers it later: a press the page leaves
// alone comes back to the window as a copy, and the web view takes the next press it receives
// for that copy, passing it on to GTK instead of to the page. When the focus has moved on in
// between (Ctrl+F opens the find bar while the page still holds the Ctrl press), the copy goes
// to the new focus widget, and the web view later takes the user's next key for the copy: that
// key never reaches the page. ReturnedKeys gives such copies back to the web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>

namespace platform::gtk {

class ReturnedKeys {
 public:
  // Connect before any other key handler of the window, so that a copy goes nowhere else.
  ReturnedKeys(GtkWindow* window, WebKitWebView* view);
  ~ReturnedKeys();
  ReturnedKeys(const ReturnedKeys&) = delete;
  ReturnedKeys& operator=(const ReturnedKeys&) = delete;

 private:
  struct Press {
    guint32 time;
    guint16 keycode;
    guint keyval;
    guint state;
  };
  static Press press_of(const GdkEventKey* event);
  std::deque<Press>::iterator find(const GdkEventKey* event);
  // Whether the press is one the page still holds (its copy coming back), forgetting it.
  bool take_back(const GdkEventKey* event);
  void given_to_page(const GdkEventKey* event);
  gboolean on_window_press(GdkEventKey* event);
  gboolean on_view_press(GdkEventKey* event);

  GtkWindow* window_;
  WebKitWebView* view_;
  // Presses the page has and has not yet sent back; the page keeps those it handles, so
  // only the most recent ones are remembered.
  std::deque<Press> with_page_;
};

}  // namespace platform::gtk
