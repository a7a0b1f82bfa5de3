#pragma once
// The plug-ins the shell registers, in their order: the sign-in listener, the URL opener with
// link-click interception, and the global shortcuts with the quick shortcut's handler.

#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/builder.h"

namespace tessamo {

void register_plugins(platform::Builder& builder);

// The descriptions of the plug-ins that register_plugins() registers, and of "log", which the
// grants know without the shell registering it: what the catalogue adds to the core plug-ins'.
std::vector<platform::access::PluginDescription> plugin_descriptions();

}  // namespace tessamo
