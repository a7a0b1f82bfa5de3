#pragma once
// Downloads go through the download hook of the web view that started them; a web view without
// a hook writes no file.

#include <webkit2/webkit2.h>

namespace platform::gtk {

class GtkBackend;

void attach_download_hooks(WebKitWebContext* context, GtkBackend& backend);

}  // namespace platform::gtk
