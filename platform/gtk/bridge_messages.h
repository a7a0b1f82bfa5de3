#pragma once
// The messages between the web process half of the bridge and the application.

namespace platform::gtk::bridge_messages {

// Page -> application: (message text, frame address, frame origin, frame id, is main frame).
inline constexpr const char* kInvoke = "bridge.invoke";
inline constexpr const char* kInvokeSignature = "(aysstb)";
// The message text travels as bytes: it is checked for valid UTF-8 on arrival, not trusted.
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

}  // namespace platform::gtk::bridge_messages
