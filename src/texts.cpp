/*
 * Builds each sentence and label the user reads in two steps: the fixed English message is looked
 * up in the shell's catalogues, then fill() puts the values into its named placeholders. Reasons
 * are made the same way and handed back in as values, so they are sentence ends without a capital
 * or a full stop. The catalogues are to be bound once before the texts are wanted.
 */
#include "src/texts.h"

#include "platform/core/text/localized.h"

namespace tessamo::texts {

namespace {

// The English message is itself the key of the look-up, so changing a word here also means
// changing the catalogues.
std::string shell_text(const char* message) {
  return platform::text::localized(kDomain, message);
}

}  // namespace

void bind_catalogues() {
  platform::text::bind_catalogues(kDomain);
}

std::string report_not_saved() {
  return shell_text("Report not saved");
}

std::string report_not_saved_in(std::string_view name, std::string_view folder,
                                std::string_view reason) {
  return fill(shell_text("\u201c{name}\u201d could not be saved in {folder}: {reason}."),
              {{"name", name}, {"folder", folder}, {"reason", reason}});
}

std::string report_not_downloaded(std::string_view name, std::string_view reason) {
  return fill(shell_text("\u201c{name}\u201d could not be downloaded: {reason}."),
              {{"name", name}, {"reason", reason}});
}

std::string save_as() {
  return shell_text("Save As\u2026");
}

std::string save_report_title() {
  return shell_text("Save Report");
}

std::string reason(const files::Outcome& failed) {
  switch (failed.problem) {
    case files::Problem::read_only:
      return shell_text("the folder is read-only");
    case files::Problem::no_permission:
      return shell_text("you are not allowed to write there");
    case files::Problem::no_space:
      return shell_text("the disk is full");
    case files::Problem::missing:
      return shell_text("the folder is missing and could not be created");
    // Any problem without words of its own above falls back to the detail the failed step
    // recorded.
    default:
      return reason_system(failed.detail);
  }
}

std::string reason_system(std::string_view words) {
  return fill(shell_text("the system reported \u201c{words}\u201d"), {{"words", words}});
}

std::string reason_no_room_to_receive() {
  return shell_text("there is no folder to receive it in");
}

std::string shortcut_unavailable() {
  return shell_text("Quick dictation shortcut unavailable");
}

std::string shortcut_only_in_x11_windows() {
  return shell_text("this desktop gives it to Tessamo only while an X11 window has the focus");
}

std::string shortcut_taken() {
  return shell_text("another program already uses it");
}

std::string shortcut_not_allowed() {
  return shell_text("this desktop lets no application have a system-wide shortcut");
}

std::string shortcut_add_offer(std::string_view why, std::string_view desktop,
                               std::string_view command) {
  // The adjacent literals join into one message, so the spaces at their ends count as part of the
  // key.
  return fill(shell_text("Ctrl+Shift+Space does not reach Tessamo everywhere: {why}. Choose "
                         "\u201cAdd Shortcut\u201d to add it to {desktop}'s keyboard "
                         "shortcuts, where it runs \u201c{command}\u201d."),
              {{"why", why}, {"desktop", desktop}, {"command", command}});
}

std::string shortcut_add_advice(std::string_view why, std::string_view command) {
  // A separate message for a desktop without a name to give: the user is told to add the shortcut
  // by hand, and no button is mentioned.
  return fill(shell_text("Ctrl+Shift+Space does not reach Tessamo everywhere: {why}. To call up "
                         "quick dictation from anywhere, add a keyboard shortcut in your "
                         "desktop's settings that runs \u201c{command}\u201d."),
              {{"why", why}, {"command", command}});
}

std::string add_shortcut() {
  return shell_text("Add Shortcut");
}

std::string quick_shortcut_name() {
  return shell_text("Tessamo quick dictation");
}

std::string quick_shortcut_description() {
  return shell_text("Show the quick dictation bar");
}

}  // namespace tessamo::texts
