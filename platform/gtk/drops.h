#pragma once
// What a drop from another program may do to a web view: nothing at all in a window whose
// definition turns drops off; files dropped onto the site's documents reach them as files; and
// a drop never navigates the window anywhere.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>

#include "platform/core/window_definition.h"

namespace platform::gtk {

// The most one drop hands to a page, all its files together; a file that would take the total
// past it is left out of the drop.
inline constexpr std::size_t kMaxDroppedBytes = 64 * 1024 * 1024;

// Every page of every web view that shares `content`: a drop the page does not take is taken
// here, so the engine never loads a dropped file or link in its place.
void add_drop_guard(WebKitUserContentManager* content);

// The web view stops being a drop site when the definition says so. Otherwise the files of a
// drop from another program go to the documents of `site_origin` that the drop lands in, and the
// navigation that the engine starts for a drop no page took is refused.
void apply_drop_setting(WebKitWebView* view, const WindowDefinition& definition,
                        const std::string& site_origin);

}  // namespace platform::gtk
