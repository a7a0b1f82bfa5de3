#pragma once
// The place on the session bus: a well-known name whose owner answers Activate of the
// freedesktop application interface. The bus drops the name with its owner's connection.

#include <string>

#include "platform/base/result.h"
#include "platform/services/single_instance/attempt.h"
#include "platform/services/single_instance/instance_names.h"

namespace platform::services {

Result<Attempt> claim_on_bus(const InstanceNames& names, const std::string& address,
                             Clock::time_point deadline);

}  // namespace platform::services
