#pragma once
// The opener's URL scope: which addresses may be handed to the system's default handler.
//
// Each allow or deny entry is an object whose "url" is a pattern over the whole address text:
// "*" matches any run of characters ("/" included) and every other character only itself, so a
// pattern without "*" admits exactly its own text. ("?" is no wildcard here: addresses are full
// of them.) On top of the text match the check refuses what could make a text match open
// another place than the pattern names:
// - an address that does not parse as a URL, or whose text is not its own serialization
//   (capitals in scheme or host, backslashes, tabs or newlines, dot segments, a default port,
//   Unicode or percent-encoded hosts): what is checked is then exactly what is opened;
// - a path with a percent-encoded "/" or "\" (servers may decode them into path separators and
//   leave the matched prefix);
// - user info (a name or password before "@");
// - for a pattern with "*" inside its host or port, a host part of the address that does not
//   match that part of the pattern on its own, so that "*" cannot reach across "/" into the
//   host.
// A deny entry that matches wins over every allow entry. A request that names a program to
// open the address with is refused: no entry can grant one.

#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"

namespace platform::services::opener {

// Whole-text match where "*" is the only wildcard.
bool glob_matches(std::string_view pattern, std::string_view text);

struct UrlScopeRequest {
  std::string_view url;
  bool names_program = false;
};

// ok when the address may be opened; otherwise the reason, as the command's error text.
Status check_url_scope(const UrlScopeRequest& request, const std::vector<Json>& allow,
                       const std::vector<Json>& deny);

}  // namespace platform::services::opener
