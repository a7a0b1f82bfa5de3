#pragma once
// How the access table refuses content that is not local, spelled in one place: the table says
// it, and the web process says the same, earlier, to a document that no grant can admit (see
// RemoteRefusal). Header-only, so that the web process extension can use it without linking
// the table.

#include <set>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace platform::access {

inline constexpr std::string_view kComponentPrefix = "plugin:";

// "<command> is not a known command": a component command that no component defines.
inline std::string not_known_text(std::string_view command) {
  return std::string(command) + " is not a known command";
}

// "<command> not allowed for remote content (\"<address>\")", "(no address)" without one.
inline std::string remote_content_text(std::string_view command, std::string_view address) {
  std::string out(command);
  out += " not allowed for remote content (";
  if (address.empty()) {
    out += "no address";
  } else {
    out += '"';
    out += address;
    out += '"';
  }
  out += ')';
  return out;
}

// What a table that names no remote content at all answers every call of a document that is
// not local: its site origin, and the component commands it knows. A document of any other
// origin can never be local content (its origin never changes), so its calls can be refused
// from the command's name alone, before anything else of them is read.
struct RemoteRefusal {
  std::string site_origin;  // serialized, a tuple origin
  std::set<std::string, std::less<>> known_commands;

  // What the table answers such a document's call of `command` from `address`.
  Error answer(std::string_view command, std::string_view address) const {
    if (command.starts_with(kComponentPrefix) && !known_commands.contains(command))
      return make_error(not_known_text(command), ErrorCode::unknown_command);
    return make_error(remote_content_text(command, address), ErrorCode::not_allowed);
  }
};

}  // namespace platform::access
