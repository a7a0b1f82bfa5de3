#pragma once
// The application's own desktop notifications (a page's notifications are the web engine's): a
// summary, a plain-text body and buttons, each button with an id of the caller's and a label the
// user reads. The back-end shows them through the desktop's notification service and calls back
// on the main thread.
//
//   NoticeHandlers handlers;
//   handlers.chosen = [](const std::string& action) { ... };  // "save-as"
//   handlers.failed = [](const std::string& why) { ... };
//   app.notify({"Report not saved", "“Report.pdf” could not be saved ...",
//               {{"save-as", "Save As…"}}, NoticeUrgency::critical},
//              std::move(handlers));
//
// Each notice ends with at most one of the three callbacks; none may come at all (a service that
// never closes its notices, or the application ending first).

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct NoticeAction {
  std::string id;     // what `chosen` is called with
  std::string label;  // the button's text
};

enum class NoticeUrgency { normal, critical };

struct Notice {
  std::string summary;
  std::string body;  // plain text: never read as markup, whatever the service renders
  std::vector<NoticeAction> actions;
  // A critical notice stays until the user deals with it, where the service allows.
  NoticeUrgency urgency = NoticeUrgency::normal;
};

struct NoticeHandlers {
  // The user chose the action with this id.
  std::function<void(const std::string& action)> chosen;
  // The notice went away without a choice; `dismissed` when the user closed it (not when it
  // expired or the service withdrew it).
  std::function<void(bool dismissed)> closed;
  // The notice could not be shown, or not with its actions (no notification service, or one
  // that shows no buttons): why, in a few words. The caller may offer the actions another way.
  std::function<void(const std::string& why)> failed;
};

}  // namespace platform
