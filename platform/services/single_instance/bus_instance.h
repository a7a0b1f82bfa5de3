#pragma once
// The place on the session bus: a well-known name whose owner answers Activate of the
// freedesktop application interface (and ActivateAction for the actions it offers). The bus
// drops the name with its owner's connection.

#include <string>

#include "platform/base/result.h"
#include "platform/services/single_instance/attempt.h"
#include "platform/services/single_instance/instance_names.h"

namespace platform::services {

// Hands `requests.action` (or, when empty, an Activate) to a running instance; the first
// instance runs `requests.offered` for later starts.
Result<Attempt> claim_on_bus(const InstanceNames& names, const std::string& address,
                             Clock::time_point deadline, const Requests& requests);

}  // namespace platform::services
