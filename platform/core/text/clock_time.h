#pragma once
// A time of day as the user's locale writes it.

#include <chrono>
#include <string>

namespace platform::text {

// `when` in local time, in the locale's form of a clock time ("14:05:30", "02:05:30 PM").
std::string clock_time(std::chrono::system_clock::time_point when);

}  // namespace platform::text
