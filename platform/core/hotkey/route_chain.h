#pragma once
// System-wide shortcuts through the first of several routes that binds them. A desktop may offer
// a service that answers but binds nothing (a portal that cannot tell which application asks),
// so a route counts only once it has bound the shortcut; each refusal moves on to the next, and
// every step goes to the log (target "hotkey"):
//   info  "Control+Shift+Space: route x11 bound it (while an X11 window has the focus)"
//   warn  "Control+Shift+Space: route portal failed: <its reason>"
// Routes are opened when a shortcut first needs them, and then kept.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/core/hotkey/hotkey_backend.h"
#include "platform/core/log.h"

namespace platform::hotkey {

class RouteChain final : public HotkeyBackend {
 public:
  static constexpr const char* kLogTarget = "hotkey";

  struct Candidate {
    Route route;
    std::function<Result<std::unique_ptr<HotkeyBackend>>()> open;
  };

  // `logger` outlives the chain (it is the application's).
  RouteChain(std::vector<Candidate> candidates, const Logger& logger);
  ~RouteChain() override;
  RouteChain(const RouteChain&) = delete;
  RouteChain& operator=(const RouteChain&) = delete;

  // Tries the routes in order; a refusal of every one of them carries each route's reason,
  // joined by "; ".
  void bind(const Shortcut& shortcut, const std::string& description, Done done) override;
  Status unregister(const Shortcut& shortcut) override;
  Status unregister_all() override;
  bool is_registered(const Shortcut& shortcut) const override;
  std::optional<Route> route(const Shortcut& shortcut) const override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::hotkey
