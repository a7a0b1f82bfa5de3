#pragma once
// Texts in the user's language. Each side of the program has a text domain of its own (the
// platform's is PLATFORM_TEXT_DOMAIN, set by the build); its catalogues are found beside the
// program, so a build tree uses its own and an installed program the installed ones.

#include <string>

#include "platform/core/text/preferred_locales.h"

namespace platform::text {

// `message` in the user's language, from `domain`'s catalogue; `message` itself when there is
// no translation.
std::string localized(const char* domain, const char* message);
// The form of `singular` / `plural` that `count` takes in the user's language.
std::string localized_plural(const char* domain, const char* singular, const char* plural,
                             unsigned long count);

// Looks `domain`'s catalogues up beside the program: <program's folder>/share/locale (a build
// tree), else <program's folder>/../share/locale (an installed program).
void bind_catalogues(const char* domain);

// Chooses the languages of the messages from the environment, as spelling does (see
// preferred_locales()), even where no system locale is generated for them. Changes the process's
// environment and locale: call it once, at start-up, before any other thread runs.
void use_preferred_languages(const EnvironmentLookup& environment);

// The platform's own words.
inline constexpr const char* kPlatformDomain = PLATFORM_TEXT_DOMAIN;
inline std::string platform_text(const char* message) {
  return localized(kPlatformDomain, message);
}
inline std::string platform_text_n(const char* singular, const char* plural, unsigned long count) {
  return localized_plural(kPlatformDomain, singular, plural, count);
}

}  // namespace platform::text
