#pragma once
// The user's languages as the environment names them: LANGUAGE (a colon-separated list of
// preference), then the first of LC_ALL, LC_MESSAGES and LANG that is set.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment.
EnvironmentLookup process_environment();

// Tags such as "de_DE" or "fr", in order of preference: codeset and modifier dropped
// ("de_DE.UTF-8@euro" -> "de_DE"), "-" read as "_"; "C" and "POSIX" name no language.
std::vector<std::string> preferred_locales(const EnvironmentLookup& environment);

}  // namespace platform::text
