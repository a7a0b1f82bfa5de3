#pragma once
// The find bar's words, in the user's language.

#include <string>

namespace platform::gtk {

std::string find_bar_placeholder();
// "No matches", "1 match", "3 matches".
std::string find_bar_count(unsigned matches);

}  // namespace platform::gtk
