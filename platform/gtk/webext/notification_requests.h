#pragma once
// Notification.requestPermission() answers "granted" where the engine has granted the
// permission to the document's origin. The engine itself answers "denied" to a request made
// without a user's gesture even there, while Notification.permission reads "granted" and its
// notifications are shown; pages that ask first would never show one.

#include <webkit2/webkit-web-extension.h>

namespace platform::gtk::webext {

void answer_granted_notification_requests(WebKitWebExtension* extension);

}  // namespace platform::gtk::webext
