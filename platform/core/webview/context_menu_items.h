#pragma once
// What a web view's context menu may hold: what an application needs (spelling, the clipboard,
// selecting), nothing that opens a window, downloads, or moves through the history. The
// inspector only where developer tools are on.

#include <cstddef>
#include <vector>

namespace platform::webview {

enum class MenuItem {
  spelling_guess,
  add_to_dictionary,
  cut,
  copy,
  paste,
  select_all,
  copy_link_address,
  copy_image,
  inspect_element,
  separator,
  other,  // everything else the engine offers
};

// The positions of the items to keep, in order. Separators stay only between two kept groups.
std::vector<size_t> kept_menu_items(const std::vector<MenuItem>& items, bool developer_tools);

}  // namespace platform::webview
