#pragma once
// The names under which the running instance of an application can be found: one per
// application identifier and X display. Pure text, no I/O.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::os {

struct InstanceNames {
  std::string bus_name;     // well-known name on the session bus
  std::string object_path;  // where the running instance answers on the bus
  std::string folder;       // folder name for the socket, beside the other sockets of the user
  std::string stem;         // the socket's and its lock file's name without extension
};

// ":0", ":0.0" and "unix:0" are one display; ":1" or "host:0" are others.
std::string display_key(std::string_view display);

InstanceNames instance_names(std::string_view identifier, std::string_view display);

// The name in the kernel's abstract socket namespace for `user`, without the leading NUL: at most
// kLongestAbstractName bytes, hashed where the names would not fit.
inline constexpr std::size_t kLongestAbstractName = 107;
std::string abstract_socket_name(const InstanceNames& names, unsigned user);

}  // namespace platform::os
