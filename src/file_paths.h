#pragma once
// Paths of reports as UTF-8 text, split where this system splits them: at '/', and on Windows
// also at '\' (a folder the system gives us, or one the seam makes, may use either). Joined
// with '/', which both take.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessamo::file_paths {

constexpr bool is_separator(char c) {
  return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

// Where the last separator is; npos when there is none.
inline size_t last_separator(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (is_separator(path[i - 1]))
      return i - 1;
  return std::string_view::npos;
}

inline std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty() || is_separator(folder.back()))
    return folder + name;
  return folder + "/" + name;
}

// What follows the last separator: the whole path when there is none.
inline std::string last_component(const std::string& path) {
  const size_t slash = last_separator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What precedes the last separator: nothing when there is none.
inline std::string parent_of(const std::string& path) {
  const size_t slash = last_separator(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Whether `path` names `folder`, given with or without separators at its end (a root keeps
// one): the same text but for the separators, any one of which stands for any other.
inline bool names_folder(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && is_separator(folder.back()))
    folder.remove_suffix(1);
  if (path.size() != folder.size())
    return false;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] != folder[i] && !(is_separator(path[i]) && is_separator(folder[i])))
      return false;
  return true;
}

}  // namespace tessamo::file_paths
