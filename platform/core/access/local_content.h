#pragma once
// What counts as local content: the application's own front end, or the platform's content scheme.

#include <string_view>

#include "platform/url/url.h"

namespace platform::access {

// The platform's own content scheme ("app://localhost/..."): always local.
inline constexpr std::string_view kContentScheme = "app";

// Local when the content's origin is a tuple origin equal to the front end's (same scheme, host
// and port, the scheme's default port written or not), or it is served through kContentScheme.
// Everything else, opaque origins included (data:, sandboxed frames), is remote.
bool is_local_content(const url::Url& content, const url::Url& frontend);
// The same for an address as text; one that does not parse is remote.
bool is_local_content(std::string_view content, const url::Url& frontend);

}  // namespace platform::access
