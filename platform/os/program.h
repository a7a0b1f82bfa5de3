#pragma once
// The running program as the operating system knows it: where its executable is and how it was
// installed. Part of the seam to the system (platform/os/posix: /proc and dpkg's file lists).

#include <optional>
#include <span>
#include <string>

namespace platform::os {

// The running executable's absolute path; empty when the system does not tell.
std::string executable_path();

// How the running executable was installed: "deb" when a Debian package of one of these names
// installed it (the system's own kinds elsewhere); none for a build tree or an unpacked copy.
std::optional<std::string> package_kind(std::span<const std::string> package_names);

}  // namespace platform::os
