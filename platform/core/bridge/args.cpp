#include "platform/core/bridge/args.h"

#include <cmath>

namespace platform::bridge {

const Json* Args::find(std::string_view name) const {
  auto it = invocation_.args.find(name);
  if (it == invocation_.args.end() || it->is_null())
    return nullptr;
  return &*it;
}

Error Args::error(std::string_view message, ErrorCode code) const {
  return make_error(invocation_.command + ": " + std::string(message), code);
}

Error Args::arg_error(std::string_view name, std::string_view what) const {
  return error("\"" + std::string(name) + "\" " + std::string(what), ErrorCode::bad_argument);
}

Result<std::string> Args::string(std::string_view name) const {
  auto it = invocation_.args.find(name);
  if (it == invocation_.args.end())
    return arg_error(name, "is missing");
  if (!it->is_string())
    return arg_error(name, "is not a string");
  return it->get<std::string>();
}

Result<double> Args::number(std::string_view name) const {
  auto value = optional_number(name);
  if (!value)
    return value.error();
  if (!*value)
    return arg_error(name, "is missing");
  return **value;
}

Result<bool> Args::boolean(std::string_view name) const {
  auto value = optional_boolean(name);
  if (!value)
    return value.error();
  if (!*value)
    return arg_error(name, "is missing");
  return **value;
}

Result<uint64_t> Args::id(std::string_view name) const {
  auto it = invocation_.args.find(name);
  if (it == invocation_.args.end())
    return arg_error(name, "is missing");
  if (it->is_number_unsigned())
    return it->get<uint64_t>();
  if (it->is_number_integer() && it->get<int64_t>() >= 0)
    return static_cast<uint64_t>(it->get<int64_t>());
  // Page numbers are doubles: 3.0 is the id 3, 3.5 and -1 are no ids.
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (value >= 0 && value <= 9007199254740992.0 &&
        value == static_cast<double>(static_cast<uint64_t>(value)))
      return static_cast<uint64_t>(value);
  }
  return arg_error(name, "is not a non-negative integer");
}

Result<std::optional<std::string>> Args::optional_string(std::string_view name) const {
  const Json* value = find(name);
  if (!value)
    return std::optional<std::string>{};
  if (!value->is_string())
    return arg_error(name, "is not a string");
  return std::optional<std::string>{value->get<std::string>()};
}

Result<std::optional<double>> Args::optional_number(std::string_view name) const {
  const Json* value = find(name);
  if (!value)
    return std::optional<double>{};
  if (!value->is_number() || !std::isfinite(value->get<double>()))
    return arg_error(name, "is not a finite number");
  return std::optional<double>{value->get<double>()};
}

Result<std::optional<bool>> Args::optional_boolean(std::string_view name) const {
  const Json* value = find(name);
  if (!value)
    return std::optional<bool>{};
  if (!value->is_boolean())
    return arg_error(name, "is not a boolean");
  return std::optional<bool>{value->get<bool>()};
}

}  // namespace platform::bridge
