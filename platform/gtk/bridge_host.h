#pragma once
// The application half of the command bridge on WebKitGTK: each call that a frame posts goes,
// with the caller as the engine reports it, to the shell; events go to frames' listeners.

#include <webkit2/webkit2.h>

#include "platform/core/backend.h"

namespace platform::gtk {

class GtkShellWindow;

// Tells the web process half what it needs to refuse, before reading them, the calls of
// documents that no grant can admit; before the first web view is made.
void hand_early_refusals_to_web_processes(WebKitWebContext* context, const Context& shell);

// Takes the window's web view's bridge messages to the shell.
void attach_bridge(GtkShellWindow& window);

// Runs the page-side dispatch of one listener in one frame.
void send_event(WebKitWebView* view, const PageMessage& message);

}  // namespace platform::gtk
