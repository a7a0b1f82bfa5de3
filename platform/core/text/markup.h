// Text placed into markup (HTML, or the notification service's subset of it) that a parser must
// show as written, whatever it holds.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// `text` with & < > " ' written as entities; fit for element content and quoted attributes.
std::string escape_markup(std::string_view text);

}  // namespace platform::text
