#pragma once
// The platform services the shell registers, in their order: the sign-in listener, the URL
// opener with link-click interception, and the global hot-key service with the shortcut handler.

#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/builder.h"

namespace tessamo {

void register_services(platform::Builder& builder);

// The components of the services that register_services() registers, and the "log" component,
// which the grants know without the shell registering it: what the catalogue adds to the
// platform's own components.
std::vector<platform::access::ComponentDescription> service_components();

}  // namespace tessamo
