#pragma once
// The messages between the application's permission policy and the web process.
//
// The application must know a page's documents before a request arrives: the engine reads the
// clipboard for a page while its web process waits, so that process cannot be asked then. The
// page tells it whenever what it says changes, and when asked; the messages travel on the
// connection that the page's requests take, in order.

namespace platform::gtk::permission_messages {

// Page -> application, and the answer to kAskDocuments: (top, others, others_capture,
// probing), about the documents that have had a window in the page since its top-level
// document began:
// - top: the origin of the top-level document ("null" when opaque or unknown);
// - others: whether a document of another origin is among them (then any of them may be the
//   one asking for a permission that every document may ask for);
// - others_capture: whether one of those may ask for the microphone or the camera, as the
//   engine's permissions policy decides for it (it refuses the others before they can ask);
// - probing: whether that is still being found out for one of them (it counts as one that may
//   ask until then; a later message says how it ended).
// With an unknown top-level document, others and others_capture are true.
inline constexpr const char* kDocuments = "permissions.documents";
inline constexpr const char* kDocumentsSignature = "(sbbb)";

// Application -> page, no parameters: asked when the web view has committed a load (a page
// restored from the back/forward cache has no new window to tell of).
inline constexpr const char* kAskDocuments = "permissions.ask-documents";

}  // namespace platform::gtk::permission_messages
