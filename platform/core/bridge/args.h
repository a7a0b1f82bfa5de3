#pragma once
// Reading a command's arguments: the one reader that every family and plug-in uses. Errors name
// the command and the argument: "plugin:window|set_title: \"value\" is not a string".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/command.h"

namespace platform::bridge {

class Args {
 public:
  explicit Args(const Invocation& invocation) : invocation_(invocation) {}

  const Invocation& invocation() const { return invocation_; }
  const Json& json() const { return invocation_.args; }
  // The member, or null when it is absent or null.
  const Json* find(std::string_view name) const;

  // Required: missing is an error.
  Result<std::string> string(std::string_view name) const;
  Result<double> number(std::string_view name) const;  // finite
  Result<bool> boolean(std::string_view name) const;
  // A non-negative integer that a page can write exactly (3 and 3.0, not 3.5 or -1).
  Result<uint64_t> id(std::string_view name) const;

  // Optional: absent and null read as none; any other type is an error.
  Result<std::optional<std::string>> optional_string(std::string_view name) const;
  Result<std::optional<double>> optional_number(std::string_view name) const;
  Result<std::optional<bool>> optional_boolean(std::string_view name) const;

  // "<command>: <message>"; a handler's failure unless it says otherwise.
  Error error(std::string_view message, ErrorCode code = ErrorCode::failed) const;
  // "<command>: \"<name>\" <what>", a bad argument.
  Error arg_error(std::string_view name, std::string_view what) const;

 private:
  const Invocation& invocation_;
};

}  // namespace platform::bridge
