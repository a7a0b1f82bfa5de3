#pragma once
// The origin of the document that a frame shows, as the engine has it.

#include <webkit2/webkit-web-extension.h>

#include <string>

namespace platform::gtk::webext {

// Read in `world`, a script world of our own, where no page script can redefine what is read;
// "null" for an opaque origin, or when the frame has no document.
std::string document_origin(WebKitFrame* frame, WebKitScriptWorld* world);

}  // namespace platform::gtk::webext
