/*
 * Finds the path of the running executable and tells whether a Debian package installed it, by
 * looking for that path in dpkg's file lists for the given package names.
 */
#include "platform/os/program.h"

#include <unistd.h>

#include <cstdio>

namespace platform::os {

namespace {

bool file_lists_line(const std::string& path, const std::string& line) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, n);
  std::fclose(file);
  // Matches a whole line at the start, in the middle, at the end without a newline, or as the only
  // text; "/usr/bin/app" does not match "/usr/bin/app-helper".
  return text.starts_with(line + "\n") || text.find("\n" + line + "\n") != text.npos ||
         text.ends_with("\n" + line) || text == line;
}

// Whether dpkg's file list of a package with one of these names has the executable.
bool installed_by_deb(std::span<const std::string> packages, const std::string& executable) {
  const std::string arch_suffix = std::string(":") +
#if defined(__x86_64__)
                                  "amd64";
#elif defined(__aarch64__)
                                  "arm64";
#else
                                  "";
#endif
  for (const std::string& package : packages) {
    if (package.empty())
      continue;
    // dpkg may put the architecture in the list's name, so on x86-64 "app" is tried as app.list
    // and app:amd64.list.
    for (const std::string& name : {package, package + arch_suffix}) {
      if (file_lists_line("/var/lib/dpkg/info/" + name + ".list", executable))
        return true;
    }
  }
  return false;
}

}  // namespace

std::string executable_path() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without an error, so a full buffer is treated as a failure.
  if (length <= 0 || static_cast<size_t>(length) >= path.size())
    return {};
  path.resize(static_cast<size_t>(length));
  return path;
}

std::optional<std::string> package_kind(std::span<const std::string> package_names) {
  const std::string executable = executable_path();
  if (!executable.empty() && installed_by_deb(package_names, executable))
    return "deb";
  return std::nullopt;
}

}  // namespace platform::os
