#pragma once
// Every text of the shell's own that the user reads, in one place, in the user's language (the
// catalogues of the text domain below). Placeholders are named ("{name}") and filled by fill(),
// so a translation may move them.

#include <string>
#include <string_view>

#include "platform/core/text/fill.h"
#include "src/report_files.h"

namespace tessamo::texts {

inline constexpr const char* kDomain = "tessamo";
// Finds the shell's catalogues; once, at start-up.
void bind_catalogues();

using platform::text::fill;

// A report that could not be saved where it was to go.
std::string report_not_saved();  // the notification's summary
// "{name}" could not be saved in {folder}: {reason}.
std::string report_not_saved_in(std::string_view name, std::string_view folder,
                                std::string_view reason);
// "{name}" could not be downloaded: {reason}. (Nothing of it arrived to be saved elsewhere.)
std::string report_not_downloaded(std::string_view name, std::string_view reason);
std::string save_as();            // the notification's button
std::string save_report_title();  // the save dialog's title

// Reasons, as the end of the sentences above.
std::string reason(const files::Outcome& failed);   // why a file step failed
std::string reason_system(std::string_view words);  // the system's (or the engine's) own words
std::string reason_no_room_to_receive();            // no folder to take the download in

// The quick dictation shortcut, where it does not reach the shell whatever has the focus.
std::string shortcut_unavailable();  // the notification's summary
// Why not, as the end of the body's first sentence.
std::string shortcut_only_in_x11_windows();
std::string shortcut_taken();
std::string shortcut_not_allowed();
// "Ctrl+Shift+Space does not reach Tessamo everywhere: {why}." and what to do, with the desktop
// that can add a shortcut of its own, or without one.
std::string shortcut_add_offer(std::string_view why, std::string_view desktop,
                               std::string_view command);
std::string shortcut_add_advice(std::string_view why, std::string_view command);
std::string add_shortcut();                // the notification's button
std::string quick_shortcut_name();         // the desktop's own shortcut's name
std::string quick_shortcut_description();  // what the desktop's portal shows for it

}  // namespace tessamo::texts
