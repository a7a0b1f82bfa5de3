#pragma once
// Placeholders in texts are named ("{name}"), so that a translation may move them.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace platform::text {

// `text` with each "{key}" replaced by its value; unknown keys are left as they are.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace platform::text
