/*
 * Runs a find-in-page bar on top of WebKit's find controller. Typing in the entry starts a search
 * and a separate count; Enter and Shift+Enter step through the matches. The controller reports
 * counts and failures through signals, which update the label. Opening and closing go through the
 * search bar's search mode, and its change notification triggers the clean-up however the bar was
 * closed. The signal handlers carry a raw pointer to the FindBar, so they must be disconnected
 * before it goes away.
 */
#include "platform/gtk/find_bar.h"

#include <string>

#include "platform/gtk/find_bar_texts.h"

namespace platform::gtk {

namespace {
// Shared by the search and the count, so that the number shown refers to the same matches that are
// highlighted.
constexpr guint32 kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
  // Held, so that the window's destruction before ours leaves nothing dangling here.
  g_object_ref(finder_);
  bar_ = GTK_SEARCH_BAR(gtk_search_bar_new());
  // New widgets start with a floating reference. Sinking it gives this object a reference of its
  // own, which the destructor releases even if a container held the widget too.
  g_object_ref_sink(bar_);
  entry_ = GTK_SEARCH_ENTRY(gtk_search_entry_new());
  g_object_ref_sink(entry_);
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), find_bar_placeholder().c_str());
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 30);
  count_ = GTK_LABEL(gtk_label_new(""));
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_pack_start(GTK_BOX(row), GTK_WIDGET(entry_), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), GTK_WIDGET(count_), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(bar_), row);
  // The entry sits inside a box and is not the bar's direct child, so the bar has to be told about
  // it.
  gtk_search_bar_connect_entry(bar_, GTK_ENTRY(entry_));
  gtk_search_bar_set_show_close_button(bar_, TRUE);
  // This only marks the widgets visible; the bar stays folded away until the search mode is turned
  // on.
  gtk_widget_show_all(GTK_WIDGET(bar_));

  g_signal_connect(entry_, "search-changed", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                     static_cast<FindBar*>(self)->search();
                   }),
                   this);
  g_signal_connect(
      entry_, "activate",
      G_CALLBACK(+[](GtkEntry*, gpointer self) { static_cast<FindBar*>(self)->next(); }), this);
  // Shift+Enter: the entry's own activate ignores the modifier.
  g_signal_connect(entry_, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                     const bool enter =
                         event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
                     // The mask drops Caps Lock and Num Lock, so Shift+Enter works with either on.
                     // Ctrl+Shift+Enter does not match, since Shift must be the only modifier.
                     const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
                     if (enter && mods == GDK_SHIFT_MASK) {
                       static_cast<FindBar*>(self)->previous();
                       // Stops the event here; passed on, it would also activate the entry and
                       // step forward again.
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(entry_, "next-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                     static_cast<FindBar*>(self)->next();
                   }),
                   this);
  g_signal_connect(entry_, "previous-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                     static_cast<FindBar*>(self)->previous();
                   }),
                   this);
  // Escape in the entry and the close button both end the search mode.
  g_signal_connect(bar_, "notify::search-mode-enabled",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                     auto* bar = static_cast<FindBar*>(self);
                     // The notification comes for opening as well as closing, and only closing
                     // needs the clean-up.
                     if (!bar->is_open())
                       bar->closed();
                   }),
                   this);
  g_signal_connect(finder_, "counted-matches",
                   G_CALLBACK(+[](WebKitFindController*, guint matches, gpointer self) {
                     static_cast<FindBar*>(self)->show_count(matches);
                   }),
                   this);
  g_signal_connect(finder_, "failed-to-find-text",
                   G_CALLBACK(+[](WebKitFindController*, gpointer self) {
                     static_cast<FindBar*>(self)->show_count(0);
                   }),
                   this);
}

FindBar::~FindBar() {
  // Handlers go first, while all three objects are still held. Others may keep these objects alive
  // after the unrefs, and a later signal would then call into a destroyed FindBar.
  g_signal_handlers_disconnect_by_data(finder_, this);
  g_signal_handlers_disconnect_by_data(entry_, this);
  g_signal_handlers_disconnect_by_data(bar_, this);
  g_object_unref(entry_);
  g_object_unref(bar_);
  g_object_unref(finder_);
}

bool FindBar::is_open() const {
  return gtk_search_bar_get_search_mode(bar_) != FALSE;
}

void FindBar::open() {
  gtk_search_bar_set_search_mode(bar_, TRUE);
  // Opened from a key press: the release that follows goes to the entry, which the bar's
  // revealer maps only later; an entry without its window cannot take a key event.
  gtk_widget_realize(GTK_WIDGET(entry_));
  gtk_widget_grab_focus(GTK_WIDGET(entry_));  // selects the text, ready to be typed over
}

void FindBar::search() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  if (!text || !*text) {
    // An emptied entry ends the search, which removes the highlights, and clears the old count.
    webkit_find_controller_search_finish(finder_);
    gtk_label_set_text(count_, "");
    return;
  }
  // Searching highlights the matches but the total comes from the second call, through
  // counted-matches. G_MAXUINT puts no practical limit on either.
  webkit_find_controller_search(finder_, text, kFindOptions, G_MAXUINT);
  webkit_find_controller_count_matches(finder_, text, kFindOptions, G_MAXUINT);
}

void FindBar::next() {
  // With an empty entry there is no search to step through.
  if (*gtk_entry_get_text(GTK_ENTRY(entry_)))
    webkit_find_controller_search_next(finder_);
}

void FindBar::previous() {
  if (*gtk_entry_get_text(GTK_ENTRY(entry_)))
    webkit_find_controller_search_previous(finder_);
}

void FindBar::closed() {
  webkit_find_controller_search_finish(finder_);
  gtk_label_set_text(count_, "");
  // Hands the keyboard back to the page. A view that is not realized, as during the window's
  // teardown, is left alone.
  if (gtk_widget_get_realized(GTK_WIDGET(view_)))
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// Runs when the controller answers, which can be after the text has changed. A failed search
// arrives here as 0.
void FindBar::show_count(guint matches) {
  if (!*gtk_entry_get_text(GTK_ENTRY(entry_)))
    return;  // an answer to a search that was cleared since
  gtk_label_set_text(count_, find_bar_count(matches).c_str());
}

}  // namespace platform::gtk
