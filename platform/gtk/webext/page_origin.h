#pragma once
// The web process half of the permission policy. The engine does not tell the application which
// document of a page asks for a permission; here every document of every frame is seen as its
// window is made (frames in closed shadow trees too, which no page script can find), so the page
// can say whether documents of another origin than the top-level document's are among them,
// and whether the engine's permissions policy would let any of those ask for capture.

#include <webkit2/webkit-web-extension.h>

namespace platform::gtk::webext {

void answer_page_origin(WebKitWebExtension* extension);

}  // namespace platform::gtk::webext
