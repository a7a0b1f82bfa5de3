#pragma once
// The messages between the web process half of the bridge and the application.

namespace platform::gtk::bridge_messages {

// Page -> application: (message text, frame address, frame origin, frame id, is main frame).
inline constexpr const char* kInvoke = "bridge.invoke";
inline constexpr const char* kInvokeSignature = "(aysstb)";
// The message text travels as bytes, exactly its own (no terminating NUL): it is checked for
// valid UTF-8 on arrival, not trusted.
// The answer: (ok, JSON text of the result or the error text, the error's code name or "").
inline constexpr const char* kReplySignature = "(bss)";
// For reading one: the texts are borrowed from the message, not copied (a copy would be the
// reader's to free).
inline constexpr const char* kBorrowedReplySignature = "(b&s&s)";
// Page -> application: a frame's document was replaced; (frame id).
inline constexpr const char* kFrameCleared = "bridge.frame-cleared";
// Application -> page: (frame id, handler id, event name, event id, payload JSON text).
inline constexpr const char* kEvent = "bridge.event";
inline constexpr const char* kEventSignature = "(ttsts)";
inline constexpr const char* kBorrowedEventSignature = "(tt&st&s)";

// Application -> web process, once, as the extension's initialisation data: a{sv} with, when
// every call of a document of another origin than the site's is refused the same way, the site's
// origin (s) and the component commands the grants know (as). Without them the web process
// refuses nothing early and the application decides every call.
inline constexpr const char* kExtensionDataSignature = "a{sv}";
inline constexpr const char* kSiteOriginKey = "site-origin";
inline constexpr const char* kKnownCommandsKey = "known-commands";

}  // namespace platform::gtk::bridge_messages
