#pragma once
// The platform services the shell registers, in their order: the sign-in listener, the URL
// opener with link-click interception, and the global hot-key service with the shortcut handler.

#include "platform/core/builder.h"

namespace tessamo {

void register_services(platform::Builder& builder);

}  // namespace tessamo
