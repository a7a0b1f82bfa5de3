#pragma once
// The wall clock in the user's time zone. Part of the seam to the operating system
// (platform/os/posix: localtime_r), since the standard's own conversion shares one buffer
// between threads.

#include <chrono>
#include <ctime>

namespace platform::os {

// `when` broken down in the local time zone; all zeros when the system cannot convert it.
std::tm local_time(std::chrono::system_clock::time_point when);

}  // namespace platform::os
