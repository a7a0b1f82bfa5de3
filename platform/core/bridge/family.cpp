#include "platform/core/bridge/family.h"

#include <algorithm>
#include <array>

namespace platform::bridge {
namespace {

constexpr std::array<std::string_view, 9> kCoreFamilies = {
    "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"};

Error arg_error(const Invocation& invocation, std::string_view name, std::string_view what) {
  return make_error(invocation.command + ": \"" + std::string(name) + "\" " + std::string(what));
}

}  // namespace

std::span<const std::string_view> core_family_names() {
  return kCoreFamilies;
}

bool is_core_family_name(std::string_view name) {
  return std::find(kCoreFamilies.begin(), kCoreFamilies.end(), name) != kCoreFamilies.end();
}

bool UnavailableFamily::handle(App& /*app*/, std::string_view command,
                               const Invocation& /*invocation*/, Reply& reply) {
  reply(make_error("plugin:" + name_ + "|" + std::string(command) + " is not available yet"));
  return true;
}

Result<std::string> string_arg(const Invocation& invocation, std::string_view name) {
  auto it = invocation.args.find(name);
  if (it == invocation.args.end())
    return arg_error(invocation, name, "is missing");
  if (!it->is_string())
    return arg_error(invocation, name, "is not a string");
  return it->get<std::string>();
}

Result<uint64_t> id_arg(const Invocation& invocation, std::string_view name) {
  auto it = invocation.args.find(name);
  if (it == invocation.args.end())
    return arg_error(invocation, name, "is missing");
  if (it->is_number_unsigned())
    return it->get<uint64_t>();
  if (it->is_number_integer() && it->get<int64_t>() >= 0) {
    return static_cast<uint64_t>(it->get<int64_t>());
  }
  // Page numbers are doubles: 3.0 is the id 3, 3.5 and -1 are no ids.
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (value >= 0 && value <= 9007199254740992.0 &&
        value == static_cast<double>(static_cast<uint64_t>(value))) {
      return static_cast<uint64_t>(value);
    }
  }
  return arg_error(invocation, name, "is not a non-negative integer");
}

}  // namespace platform::bridge
