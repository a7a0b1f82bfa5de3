#pragma once
// The languages to check spelling in: the user's, from the locale, as far as a dictionary is
// installed for them; English when none is.

#include <string>
#include <vector>

#include "platform/core/text/preferred_locales.h"

namespace platform::webview {

using text::EnvironmentLookup;

// From LANGUAGE (a colon-separated list of preference), then the first of LC_ALL, LC_MESSAGES
// and LANG that is set; "C" and "POSIX" name no language. Each is matched against the installed
// dictionaries' tags (`available`, such as "en_US" or "de_DE"): the same tag, else the bare
// language ("de"), else a dictionary of that language in another country. Without any match
// the result is English.
std::vector<std::string> spelling_languages(const EnvironmentLookup& environment,
                                            const std::vector<std::string>& available);

}  // namespace platform::webview
