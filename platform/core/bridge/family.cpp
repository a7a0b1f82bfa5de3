/*
 * Holds the fixed list of core family names, searched by exact match, and the family that answers
 * each command with an error.
 */
#include "platform/core/bridge/family.h"

#include <algorithm>
#include <array>

namespace platform::bridge {
namespace {

constexpr std::array<std::string_view, 9> kCoreFamilies = {
    "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"};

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
  // True even though the answer is an error: the reply has been used, so the router must not
  // answer again.
  return true;
}

}  // namespace platform::bridge
