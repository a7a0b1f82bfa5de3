#include "platform/gtk/find_bar_texts.h"

namespace platform::gtk {

std::string find_bar_placeholder() {
  return "Find in page";
}

std::string find_bar_count(unsigned matches) {
  if (matches == 0)
    return "No matches";
  return std::to_string(matches) + (matches == 1 ? " match" : " matches");
}

}  // namespace platform::gtk
