#pragma once
// Loads the URL conformance data under ../shared/wpt/ (the tests run from the project root).

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/url/tools/json_text.h"

namespace platform::url::testing {

// The file's array, or a null value when it cannot be read.
inline nlohmann::json load_wpt(const std::string& name) {
  std::ifstream file("../shared/wpt/" + name, std::ios::binary);
  if (!file)
    return nullptr;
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
