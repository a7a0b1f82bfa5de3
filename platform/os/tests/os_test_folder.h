#pragma once
// A fresh folder of the test's own under the system's temporary folder, removed when it goes,
// and small helpers on real files, in UTF-8 names on every system.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace platform::os::testing {

namespace fs = std::filesystem;

// UTF-8 text as a path, and back: the system's own form (UTF-16 on Windows) in between.
inline fs::path as_path(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string as_utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// `name` inside `folder`, with the system's separator.
inline std::string join(const std::string& folder, const std::string& name) {
  return as_utf8(as_path(folder) / as_path(name));
}

inline void write_file(const std::string& path, const std::string& contents) {
  std::ofstream out(as_path(path), std::ios::binary);
  out << contents;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(as_path(path), std::ios::binary);
  std::string contents;
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    contents.append(chunk, static_cast<std::size_t>(in.gcount()));
  return contents;
}

// The names in a folder, as the system lists them.
inline std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(as_path(folder)))
    names.push_back(as_utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

class TestFolder {
 public:
  TestFolder() {
    std::random_device random;
    path_ = as_utf8(fs::temp_directory_path() / ("os-test-" + std::to_string(random())));
    fs::create_directories(as_path(path_));
  }
  ~TestFolder() {
    std::error_code ignored;
    fs::permissions(as_path(path_), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(as_path(path_), ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& path() const { return path_; }
  // A path inside, with the system's separator.
  std::string operator/(const std::string& name) const { return join(path_, name); }

 private:
  std::string path_;
};

}  // namespace platform::os::testing
