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

// Whether a calling document is local content, from what the engine reports about it: its
// address is local content, and the document's own serialized origin is the front end's tuple
// origin. Both are needed: a sandboxed frame at a front-end address has an opaque origin ("null"),
// and an address of the content scheme counts only with the front end's origin too, which no
// document of a scheme that nothing serves can have.
bool is_local_caller(std::string_view address, std::string_view origin, const url::Url& frontend);

}  // namespace platform::access
