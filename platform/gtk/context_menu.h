#pragma once
// Trims the engine's context menu to what an application offers (see
// platform/core/webview/context_menu_items.h).

#include <webkit2/webkit2.h>

namespace platform::gtk {

void attach_context_menu_policy(WebKitWebView* view);

}  // namespace platform::gtk
