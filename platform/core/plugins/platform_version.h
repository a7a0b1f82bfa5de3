#pragma once
// The version of this platform layer itself, as the app plug-in reports it. Raise it with every
// change that web content can notice on the bridge.

#include <string_view>

namespace platform::plugins {

inline constexpr std::string_view kPlatformVersion = "0.1.0";

}  // namespace platform::plugins
