#pragma once
// What the first instance runs: a thread that answers later starts on the pipe, and a
// message-only window of the claiming thread that the thread hands each request to.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/os/common/hand_over_lines.h"
#include "platform/os/single_instance.h"
#include "platform/os/windows/single_instance/user_token.h"

namespace platform::os {

// Takes `mutex` (owned by the calling thread) and `pipe` (made with FILE_FLAG_OVERLAPPED); both
// are closed when it goes, the pipe first, so that the next owner of the mutex can make it anew.
Result<std::unique_ptr<InstanceServer>> serve_instance(HANDLE mutex, HANDLE pipe, UserSid user,
                                                       std::vector<std::string> actions);

}  // namespace platform::os
