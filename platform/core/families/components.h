#pragma once
// The platform's own components for the permission catalogue: "core", whose default set names
// the default set of every core family, and one component per family ("core:app", ...), each
// described by its family.

#include <vector>

#include "platform/core/access/description.h"

namespace platform::families {

std::vector<access::ComponentDescription> core_components();

}  // namespace platform::families
