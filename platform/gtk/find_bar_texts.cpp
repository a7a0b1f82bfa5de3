/*
 * Builds the find bar's wording through the localisation helpers; a count of zero has its own
 * sentence, while other counts pick the singular or plural form.
 */
#include "platform/gtk/find_bar_texts.h"

#include "platform/core/text/fill.h"
#include "platform/core/text/localized.h"

namespace platform::gtk {

std::string find_bar_placeholder() {
  return text::platform_text("Find in page");
}

std::string find_bar_count(unsigned matches) {
  if (matches == 0)
    return text::platform_text("No matches");
  return text::fill(text::platform_text_n("{count} match", "{count} matches", matches),
                    {{"count", std::to_string(matches)}});
}

}  // namespace platform::gtk
