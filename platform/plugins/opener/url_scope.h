#pragma once
// The opener's URL scope: which addresses may be handed to the system's default handler.
//
// Each allow or deny entry is an object whose "url" is a pattern over the whole address text:
// "*" matches any run of characters ("/" included) and every other character only itself, so a
// pattern without "*" admits exactly its own text. ("?" is no wildcard here: addresses are full
// of them.)
//
// What is checked, and then opened, is the address's serialized form after the URL Standard,
// the form a browser sees whatever the page wrote ("<" as "%3C", capitals in the host lowered,
// dot segments resolved), so the check and the opened address cannot disagree. On top of the
// text match the check refuses what could make a text match open another place than the
// pattern names:
// - user info (a name or password before "@");
// - under a pattern with a path prefix (such as "/in/*"), a path with a percent-encoded "/",
//   "\" or ".": servers may decode them into path separators or dot segments and leave the
//   prefix. Under a pattern for a whole host ("/*") nothing can be escaped, so they may stay;
// - for a pattern with "*" inside its host or port, a host part of the address that does not
//   match that part of the pattern on its own, so that "*" cannot reach across "/" into the
//   host.
// A deny entry that matches wins over every allow entry; it is also matched against the address
// as a server that decodes those escapes would read it. A request that names a program to open
// the address with is refused: no entry can grant one.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"

namespace platform::plugins::opener {

// Whole-text match where "*" is the only wildcard.
bool glob_matches(std::string_view pattern, std::string_view text);

struct UrlScopeRequest {
  std::string_view url;
  bool names_program = false;
};

// The address to open (the serialized form of `request.url`) when it may be opened; otherwise
// the reason, as the command's error text.
Result<std::string> check_url_scope(const UrlScopeRequest& request, const std::vector<Json>& allow,
                                    const std::vector<Json>& deny);

}  // namespace platform::plugins::opener
