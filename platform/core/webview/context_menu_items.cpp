/*
 * Picks which engine menu entries survive, as ascending positions in the input: wanted() judges
 * each item, and kept_menu_items() holds separators back until a kept item follows.
 */
#include "platform/core/webview/context_menu_items.h"

namespace platform::webview {

namespace {

bool wanted(MenuItem item, bool developer_tools) {
  switch (item) {
    case MenuItem::spelling_guess:
    case MenuItem::add_to_dictionary:
    case MenuItem::cut:
    case MenuItem::copy:
    case MenuItem::paste:
    case MenuItem::select_all:
    case MenuItem::copy_link_address:
    case MenuItem::copy_image:
      return true;
    case MenuItem::inspect_element:
      return developer_tools;
    case MenuItem::separator:
    case MenuItem::other:
      return false;
  }
  return false;
}

}  // namespace

std::vector<size_t> kept_menu_items(const std::vector<MenuItem>& items, bool developer_tools) {
  std::vector<size_t> kept;
  bool separator_pending = false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == MenuItem::separator) {
      // Leading separators are dropped and runs collapse: copy, separator, other, separator, paste
      // gives 0, 3, 4. A trailing one stays pending and is never added.
      separator_pending = !kept.empty();
      continue;
    }
    if (!wanted(items[i], developer_tools))
      continue;
    if (separator_pending) {
      // The engine's separator that stood nearest before this item.
      size_t s = i;
      // Cannot run below 0, as a pending separator lies before i.
      while (items[s] != MenuItem::separator)
        --s;
      kept.push_back(s);
      separator_pending = false;
    }
    kept.push_back(i);
  }
  return kept;
}

}  // namespace platform::webview
