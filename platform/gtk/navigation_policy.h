#pragma once
// Every navigation of a web view goes through the plug-ins' navigation hooks; pages never get a
// window of their own.

#include "platform/gtk/gtk_window.h"
#include "platform/url/url.h"

namespace platform::gtk {

class GtkApplicationImpl;

void attach_navigation_policy(GtkShellWindow& window, GtkApplicationImpl& app);

// Whether every plug-in's navigation hook admits `target` as the window's top-level page.
bool navigation_admitted(GtkApplicationImpl& app, const GtkShellWindow& window,
                         const url::Url& target);

}  // namespace platform::gtk
