#pragma once
// Loads the URL conformance data under ../shared/wpt/ (the tests run from the project root).

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/url/tools/json_text.h"

namespace platform::url::testing {

// Where a data file is looked for: ../shared/wpt/ beside the checkout, as an absolute path so
// that a failure says which file was missing.
inline std::string wpt_path(const std::string& name) {
  return std::filesystem::absolute("../shared/wpt/" + name).lexically_normal().string();
}

// The file's array, or a null value (and a line on stderr) when it cannot be read.
inline nlohmann::json load_wpt(const std::string& name) {
  std::ifstream file(wpt_path(name), std::ios::binary);
  if (!file) {
    std::cerr << "cannot read the URL conformance data " << wpt_path(name)
              << ": the tests look for ../shared/wpt/ beside the checkout\n";
    return nullptr;
  }
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(tools::replace_lone_surrogate_escapes(text.str()), nullptr, false);
}

// A GoogleTest-safe name made from a case's input, prefixed by its index so that names are unique.
inline std::string case_name(size_t index, const std::string& input) {
  std::string name = "c" + std::to_string(index) + "_";
  for (char c : input) {
    if (name.size() >= 60)
      break;
    const auto u = static_cast<unsigned char>(c);
    name.push_back(((u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z')) ? c : '_');
  }
  return name;
}

}  // namespace platform::url::testing
