#pragma once
// The origin and identity of the document that a frame shows, as the engine has them.

#include <webkit2/webkit-web-extension.h>

#include <string>

namespace platform::gtk::webext {

// Read in `world`, a script world of our own, where no page script can redefine what is read;
// "null" for an opaque origin, or when the frame has no document.
std::string document_origin(WebKitFrame* frame, WebKitScriptWorld* world);

// The engine's identity of the document shown in a frame: its window's global object, which
// a new document replaces (a document restored from the back/forward cache brings its own back).
// Only compared, never dereferenced; a document's functions keep its global alive, so while
// one of them can be called no other global can take its address.
using DocumentGlobal = const void*;

DocumentGlobal current_global(WebKitFrame* frame);

}  // namespace platform::gtk::webext
