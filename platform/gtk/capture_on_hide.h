#pragma once
// A hidden window's page captures nothing: whoever uses the desktop cannot see that it would
// listen or film. When the window is hidden, its web view's microphone, camera and screen
// capture are ended; the page asks again (and the permission hook decides again) when it wants
// them once more.
//
// Ending it also lets the engine let go of the capture. A page that stops its tracks leaves the
// capture running in the engine's view until its garbage collector has taken the stream: the UI
// process keeps a record of every getUserMedia it granted meanwhile, and the web process the
// capture pipeline with its descriptors. A dictation bar that captures on every press and is put
// away after each one would gather them all day.

#include "platform/gtk/gtk_window.h"

namespace platform::gtk {

void end_capture_on_hide(GtkShellWindow& window);

}  // namespace platform::gtk
