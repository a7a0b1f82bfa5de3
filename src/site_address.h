#pragma once
#include <string_view>

namespace tessamo {

// The hosted application's address, compiled into each executable (TESSAMO_SITE_URL for
// build/tessamo, TESSAMO_LOCAL_SITE_URL for build/tessamo-local).
std::string_view built_in_site_address();

}  // namespace tessamo
