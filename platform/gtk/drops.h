#pragma once
// What a drop from another program may do to a web view: nothing at all in a window whose
// definition turns drops off, and never navigate the window anywhere.

#include <webkit2/webkit2.h>

#include "platform/core/window_definition.h"

namespace platform::gtk {

// Every page of every web view that shares `content`: a drop the page does not take is taken
// here, so the engine never loads a dropped file or link in its place.
void add_drop_guard(WebKitUserContentManager* content);

// The web view stops being a drop site when the definition says so.
void apply_drop_setting(WebKitWebView* view, const WindowDefinition& definition);

}  // namespace platform::gtk
