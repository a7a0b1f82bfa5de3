#include "platform/core/webview/context_menu_items.h"

#include <gtest/gtest.h>

namespace platform::webview {
namespace {

using M = MenuItem;

std::vector<M> kept(const std::vector<M>& items, bool developer_tools) {
  std::vector<M> out;
  for (size_t i : kept_menu_items(items, developer_tools))
    out.push_back(items[i]);
  return out;
}

TEST(ContextMenuItems, KeepsWhatAnApplicationNeedsAndTidiesSeparators) {
  // A misspelt word in a text area, as the engine lays the menu out.
  std::vector<M> text_area = {M::spelling_guess,
                              M::spelling_guess,
                              M::other /*no guesses*/,
                              M::separator,
                              M::other /*ignore*/,
                              M::add_to_dictionary,
                              M::separator,
                              M::cut,
                              M::copy,
                              M::paste,
                              M::other /*delete*/,
                              M::separator,
                              M::select_all,
                              M::separator,
                              M::other /*input methods*/,
                              M::separator,
                              M::inspect_element};
  EXPECT_EQ(
      kept(text_area, false),
      (std::vector<M>{M::spelling_guess, M::spelling_guess, M::separator, M::add_to_dictionary,
                      M::separator, M::cut, M::copy, M::paste, M::separator, M::select_all}));
  auto with_tools = kept(text_area, true);
  EXPECT_EQ(with_tools.back(), M::inspect_element);
  EXPECT_EQ(with_tools[with_tools.size() - 2], M::separator);

  // A link and an image: opening, downloading and the history are gone.
  std::vector<M> link_image = {M::other /*open link*/,
                               M::other /*in new window*/,
                               M::other /*download linked file*/,
                               M::copy_link_address,
                               M::separator,
                               M::other /*open image*/,
                               M::other /*download image*/,
                               M::copy_image,
                               M::other /*copy image address*/,
                               M::separator,
                               M::other /*back*/,
                               M::other /*forward*/,
                               M::other /*reload*/};
  EXPECT_EQ(kept(link_image, false),
            (std::vector<M>{M::copy_link_address, M::separator, M::copy_image}));

  EXPECT_TRUE(kept({M::separator, M::other, M::separator}, true).empty());
  EXPECT_TRUE(kept({}, true).empty());
}

}  // namespace
}  // namespace platform::webview
