/*
 * Cuts the engine's context menu down before it appears. Every item is first sorted into one of
 * the shared MenuItem kinds, then the rule in kept_menu_items names the positions that stay, and
 * the rest are taken out of the engine's own menu. The handler keeps nothing from one menu to the
 * next.
 */
#include "platform/gtk/context_menu.h"

#include <vector>

#include "platform/core/webview/context_menu_items.h"

namespace platform::gtk {

namespace {

using webview::MenuItem;

MenuItem kind_of(WebKitContextMenuItem* item) {
  // Asked first, because a separator has no stock action and would otherwise count as other.
  if (webkit_context_menu_item_is_separator(item))
    return MenuItem::separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return MenuItem::spelling_guess;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return MenuItem::add_to_dictionary;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return MenuItem::cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return MenuItem::copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return MenuItem::paste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return MenuItem::select_all;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return MenuItem::copy_link_address;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return MenuItem::copy_image;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return MenuItem::inspect_element;
    default:
      return MenuItem::other;
  }
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult*, gpointer) {
  // The two lists run in parallel, so a position chosen from kinds names the same entry in items.
  // Removal waits until the walk is over, since it changes the list being walked.
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuItem> kinds;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    items.push_back(item);
    kinds.push_back(kind_of(item));
  }
  bool developer_tools =
      webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
  // Items go unless the rule names them.
  std::vector<bool> keep(items.size(), false);
  for (size_t i : webview::kept_menu_items(kinds, developer_tools))
    keep[i] = true;
  for (size_t i = 0; i < items.size(); ++i)
    if (!keep[i])
      webkit_context_menu_remove(menu, items[i]);
  // An empty menu is not shown at all.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void attach_context_menu_policy(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace platform::gtk
