#pragma once
// Cookies kept across runs: the engine keeps them in memory unless told where to store them.

#include <webkit2/webkit2.h>

namespace platform::gtk {

// Non-session cookies go to "cookies.sqlite" in the engine's data folder, beside local storage
// and IndexedDB, and are read back from there at the next start. Clearing the web view's
// browsing data clears them there too. Nothing for an ephemeral data store.
void keep_cookies(WebKitWebContext* context);

}  // namespace platform::gtk
