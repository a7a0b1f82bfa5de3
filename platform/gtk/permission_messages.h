#pragma once
// The messages between the application's permission policy and the web process.

namespace platform::gtk::permission_messages {

// Application -> page, no parameters. The answer, (origin): the origin of the top-level
// document when every document that has had a window in the page since that document began
// shares it, else "null" (then any of them may be the one asking).
inline constexpr const char* kPageOrigin = "permissions.page-origin";
inline constexpr const char* kPageOriginSignature = "(s)";

}  // namespace platform::gtk::permission_messages
