#pragma once
// The place without a session bus: <base>/<folder>/<stem>.socket, owned by whoever holds the
// lock on <stem>.lock beside it. The kernel drops the lock with the process, so a killed
// instance's socket file is only a name that the next first instance replaces. A path too long
// for a socket address is reached through the open folder. Where the folder cannot be had (none,
// not made, not this user's alone), a name in the abstract namespace serves instead, which the
// kernel frees with the socket; any local user could take that name first, and then this start
// neither talks to it nor serves there, and says why.

#include <string>

#include "platform/base/result.h"
#include "platform/os/posix/single_instance/attempt.h"
#include "platform/os/posix/single_instance/instance_names.h"

namespace platform::os {

Result<Attempt> claim_on_socket(const InstanceNames& names, const std::string& base,
                                Clock::time_point deadline, const Requests& requests);

}  // namespace platform::os
