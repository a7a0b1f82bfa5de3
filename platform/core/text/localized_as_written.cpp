// Without gettext (Windows), every text is shown as written.
#include "platform/core/text/localized.h"

namespace platform::text {

std::string localized(const char*, const char* message) {
  return message;
}

std::string localized_plural(const char*, const char* singular, const char* plural,
                             unsigned long count) {
  return count == 1 ? singular : plural;
}

void bind_catalogues(const char*) {}

void use_preferred_languages(const EnvironmentLookup&) {}

}  // namespace platform::text
