#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/core/text/localized.h"

namespace platform::text {

std::string localized(const char* domain, const char* message) {
  return dgettext(domain, message);
}

std::string localized_plural(const char* domain, const char* singular, const char* plural,
                             unsigned long count) {
  return dngettext(domain, singular, plural, count);
}

void bind_catalogues(const char* domain) {
  namespace fs = std::filesystem;
  std::error_code failed;
  fs::path program = fs::read_symlink("/proc/self/exe", failed);
  if (!failed) {
    const fs::path folder = program.parent_path();
    for (const fs::path& candidate : {folder / "share/locale", folder / "../share/locale"}) {
      if (fs::is_directory(candidate, failed)) {
        bindtextdomain(domain, fs::weakly_canonical(candidate, failed).c_str());
        break;
      }
    }
  }
  // Pages and GTK take UTF-8, whatever the locale's own codeset.
  bind_textdomain_codeset(domain, "UTF-8");
}

void use_preferred_languages(const EnvironmentLookup& environment) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> tags = preferred_locales(environment);
  if (tags.empty())
    return;
  std::string list;
  for (const std::string& tag : tags)
    list += (list.empty() ? "" : ":") + tag;
  // gettext takes its list of languages from LANGUAGE: a locale need not be generated for a
  // language to be shown in it.
  setenv("LANGUAGE", list.c_str(), 1);
  // Under the "C" locale (the user's is not generated here, or none is set) gettext ignores
  // LANGUAGE; C.UTF-8 changes nothing else about messages.
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
    std::setlocale(LC_MESSAGES, "C.UTF-8");
}

}  // namespace platform::text
