#pragma once
// window.print() asks the application. The engine holds a top-level document's print() while
// any of its requests is open (a long poll, an EventSource), which may be for ever; and it does
// not say which document asks. Here each document's print() is replaced before any of its
// scripts run, so that the engine's own is out of every page's reach, and the application is
// told which document asks.

#include <webkit2/webkit-web-extension.h>

namespace platform::gtk::webext {

void send_print_requests(WebKitWebExtension* extension);

}  // namespace platform::gtk::webext
