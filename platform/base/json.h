#pragma once
// One JSON type for command arguments, results, event payloads and scopes.
#include <nlohmann/json.hpp>

namespace platform {
using Json = nlohmann::json;
}
