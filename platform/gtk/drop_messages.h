#pragma once
// The message by which the application hands a page's web process the files of one drop.

namespace platform::gtk::drop_messages {

// Application -> page, before the engine performs a drop from another program: (the origin
// whose documents may have the files, [(name, media type or "", content)]). Sent for every drop,
// with no files when it carries none, so that no drop finds the files of an earlier one.
inline constexpr const char* kDroppedFiles = "drops.files";
inline constexpr const char* kDroppedFilesSignature = "(sa(ssay))";

}  // namespace platform::gtk::drop_messages
