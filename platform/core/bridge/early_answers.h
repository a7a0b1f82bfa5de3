#pragma once
// The bridge's answers that do not need a message's body: its size bound and what is wrong with
// its command's name. The message reader gives them, and the web process gives the same ones
// earlier, before it copies a message (see platform/gtk/webext). Header-only for that reason.

#include <cstddef>
#include <string>

namespace platform::bridge {

// No page of the application's comes near it: the bridge benchmark's largest call is 64 KiB,
// a 256 x 256 RGBA icon written as a JSON array of numbers 0.9 MiB (its PNG 33 KiB), a 512 x 512
// one about 3.7 MiB.
inline constexpr size_t kMaxMessageBytes = size_t{16} * 1024 * 1024;

inline std::string too_large_text(size_t bytes) {
  return "message is larger than 16 MiB (" + std::to_string(bytes) + " bytes)";
}

inline constexpr const char* kNoCommandText = "message has no command name (\"cmd\")";
inline constexpr const char* kCommandNotTextText = "command name (\"cmd\") is not a string";
inline constexpr const char* kEmptyCommandText = "command name (\"cmd\") is empty";

}  // namespace platform::bridge
