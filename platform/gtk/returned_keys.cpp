#include "platform/gtk/returned_keys.h"

#include <algorithm>

namespace platform::gtk {

namespace {
constexpr std::size_t kRemembered = 32;
}  // namespace

ReturnedKeys::ReturnedKeys(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {
  // Held, so that the window's destruction before ours leaves nothing dangling here.
  g_object_ref(window_);
  g_object_ref(view_);
  g_signal_connect(window_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                     return static_cast<ReturnedKeys*>(self)->on_window_press(event);
                   }),
                   this);
  g_signal_connect(view_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                     return static_cast<ReturnedKeys*>(self)->on_view_press(event);
                   }),
                   this);
}

ReturnedKeys::~ReturnedKeys() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
  g_object_unref(window_);
}

ReturnedKeys::Press ReturnedKeys::press_of(const GdkEventKey* event) {
  return {event->time, event->hardware_keycode, event->keyval, event->state};
}

std::deque<ReturnedKeys::Press>::iterator ReturnedKeys::find(const GdkEventKey* event) {
  const Press p = press_of(event);
  return std::find_if(with_page_.begin(), with_page_.end(), [&](const Press& q) {
    return q.time == p.time && q.keycode == p.keycode && q.keyval == p.keyval && q.state == p.state;
  });
}

bool ReturnedKeys::take_back(const GdkEventKey* event) {
  const auto it = find(event);
  if (it == with_page_.end())
    return false;
  with_page_.erase(it);
  return true;
}

void ReturnedKeys::given_to_page(const GdkEventKey* event) {
  // Without a time a copy cannot be told from a new press of the same key.
  if (event->time == GDK_CURRENT_TIME)
    return;
  with_page_.push_back(press_of(event));
  if (with_page_.size() > kRemembered)
    with_page_.pop_front();
}

gboolean ReturnedKeys::on_window_press(GdkEventKey* event) {
  GtkWidget* view = GTK_WIDGET(view_);
  if (gtk_window_get_focus(window_) == view)
    return FALSE;  // the copy reaches the web view the usual way
  if (find(event) == with_page_.end())
    return FALSE;
  if (!gtk_widget_get_realized(view)) {
    take_back(event);
    return TRUE;
  }
  // The web view forgets the press (on_view_press) and passes it on to GTK's key bindings;
  // the widget that now has the focus never saw the original and gets nothing.
  gtk_widget_event(view, reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

gboolean ReturnedKeys::on_view_press(GdkEventKey* event) {
  if (!take_back(event))
    given_to_page(event);
  return FALSE;
}

}  // namespace platform::gtk
