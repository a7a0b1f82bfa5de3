#pragma once
// The message by which the application tells a page's web process of an address that the
// navigation hooks refuse at the top level.

namespace platform::gtk::navigation_messages {

// Application -> page: (address); the page answers once it will stop a top-level request for
// it, and only then does the application let the navigation go on.
inline constexpr const char* kRefused = "navigation.refused";
inline constexpr const char* kRefusedSignature = "(s)";

}  // namespace platform::gtk::navigation_messages
