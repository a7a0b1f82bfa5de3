#include "platform/os/posix/single_instance/instance_names.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform::os {

namespace {

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Every character outside [A-Za-z0-9] and `keep` becomes "_xx" (its byte in hex), '_' included,
// so that two different texts never give the same name.
std::string escape(std::string_view text, std::string_view keep = {}) {
  std::string out;
  for (char c : text) {
    if (is_alnum(c) || (c != '_' && keep.find(c) != std::string_view::npos)) {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "_%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

// FNV-1a: the same display gives the same name in every process and build.
uint64_t stable_hash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Bus names are at most 255 characters; a display name that would not fit is hashed.
constexpr std::size_t kLongestDisplayKey = 80;

}  // namespace

std::string display_key(std::string_view display) {
  // The screen number after the display number does not make another display.
  std::size_t colon = display.rfind(':');
  if (colon != std::string_view::npos) {
    std::size_t dot = display.find('.', colon);
    if (dot != std::string_view::npos)
      display = display.substr(0, dot);
    if (display.substr(0, colon) == "unix")
      display = display.substr(colon);
  }
  std::string key = "display" + escape(display);
  if (key.size() > kLongestDisplayKey) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "display_h%016llx",
                  static_cast<unsigned long long>(stable_hash(display)));
    key = hex;
  }
  return key;
}

InstanceNames instance_names(std::string_view identifier, std::string_view display) {
  InstanceNames names;
  std::string key = display_key(display);
  // Reverse-DNS identifiers are already valid bus name elements; '-' is allowed there too.
  names.bus_name = escape(identifier, ".-") + ".Instance." + key;
  names.object_path = "/";
  std::size_t start = 0;
  while (start <= identifier.size()) {
    std::size_t dot = identifier.find('.', start);
    std::string_view element =
        identifier.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!element.empty()) {
      if (names.object_path.size() > 1)
        names.object_path += '/';
      names.object_path += escape(element);
    }
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  // Not the identifier alone: in the cache folder that name is the web engine's.
  names.folder = escape(identifier, ".-") + ".instance";
  if (names.folder[0] == '.')
    names.folder = "_" + names.folder;
  names.stem = key;
  return names;
}

std::string abstract_socket_name(const InstanceNames& names, unsigned user) {
  std::string owner = "/" + std::to_string(user);
  std::string name = names.folder + owner + "/" + names.stem;
  if (name.size() > kLongestAbstractName) {
    // Neither name holds '/', so the pair is told apart from every other pair.
    char hex[32];
    std::snprintf(hex, sizeof hex, "h%016llx",
                  static_cast<unsigned long long>(stable_hash(names.folder + "/" + names.stem)));
    name = hex + owner;
  }
  return name;
}

}  // namespace platform::os
