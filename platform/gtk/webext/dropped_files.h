#pragma once
// The web process half of dropped files: the engine gives a page's drop no File for a file
// dragged in from another program, so the application hands the files of each drop to the page
// (see drop_messages.h), and here the trusted drop event of a document of the site's origin
// carries them in its dataTransfer, as a browser's does.

#include <webkit2/webkit-web-extension.h>

namespace platform::gtk::webext {

void deliver_dropped_files(WebKitWebExtension* extension);

}  // namespace platform::gtk::webext
