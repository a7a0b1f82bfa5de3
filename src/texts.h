#pragma once
// Every text of the shell's own that the user reads, in one place so that it can be translated.
// Placeholders are named ("{name}") and filled by fill(), so a translation may move them.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "src/report_files.h"

namespace tessamo::texts {

// `text` with each "{key}" replaced by its value.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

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

}  // namespace tessamo::texts
