#pragma once
// Bytes taken as UTF-8, with every maximal invalid subsequence replaced by U+FFFD (the
// replacement practice of the Unicode Standard and the WHATWG Encoding Standard).

#include <string>
#include <string_view>

namespace platform::services::oauth {

std::string utf8_lossy(std::string_view bytes);

}  // namespace platform::services::oauth
