#pragma once
// The lines a later start and the first instance exchange, whatever carries them (a socket, a
// pipe): "activate\n" or "action NAME\n" one way, "ok\n" once the instance has acted or
// "refused\n" back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

inline constexpr std::string_view kActivateRequest = "activate\n";
inline constexpr std::string_view kActionRequest = "action ";
inline constexpr std::string_view kAnswer = "ok\n";
inline constexpr std::string_view kRefusal = "refused\n";
// No request or answer is longer: what a reader takes at most before it gives up on a line.
inline constexpr std::size_t kLongestRequest = 64;

// What a start sends: bring the running instance forward (`action` empty), or run `action`.
std::string request_line(const std::string& action);

// The action `line` asks for ("" to bring the application forward), when it is one of
// `offered`; nullopt for anything else.
std::optional<std::string> read_request(const std::string& line,
                                        const std::vector<std::string>& offered);

// `line` as a diagnostic may quote it: at most kLongestRequest characters, each one that is not
// printable ASCII as '?'.
std::string shown_request(std::string_view line);

}  // namespace platform::os
