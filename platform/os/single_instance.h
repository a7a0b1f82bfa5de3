#pragma once
// One running instance of an application per user (and session or display): the first start
// claims the place and keeps the claim for the life of the process; a later start hands over to
// the running instance (which then brings its window forward, or runs the action it asked for)
// and ends, before it has built anything. A killed instance leaves nothing that stops the next
// start. Only the same user may hand over: each side asks the system who the other is. An
// instance that cannot serve later starts says why on standard error. Part of the seam to the
// operating system (platform/os/posix: a name on the session bus, else a socket in the user's
// runtime folder, or where no such folder can be had a name in the kernel's abstract namespace,
// on GLib's main context).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform::os {

// A later start's request: bring the application forward (`action` empty), or run one of the
// actions the instance offers (InstanceRequest::actions).
using HandOverHandler = std::function<void(const std::string& action)>;
// A request that was refused, and why, for the application's log.
using DiagnosticHandler = std::function<void(const std::string& text)>;

// What serves later starts for the first instance: each system's mechanisms implement it.
class InstanceServer {
 public:
  virtual ~InstanceServer() = default;
  virtual void on_hand_over(HandOverHandler handler) = 0;
  virtual void on_diagnostic(DiagnosticHandler handler) = 0;
};

class InstanceClaim {
 public:
  static InstanceClaim handed_over_to_running() { return InstanceClaim(true, nullptr); }
  static InstanceClaim first(std::unique_ptr<InstanceServer> server) {
    return InstanceClaim(false, std::move(server));
  }

  // Another instance took this start's hand-over: end the process with status 0.
  bool handed_over() const { return handed_over_; }
  // Later starts can reach this instance. Not so when another user holds the place first: it
  // then runs on its own.
  bool serves_later_starts() const { return server_ != nullptr; }

  // Main thread. `handler` runs on the main loop for each later start's hand-over, once for
  // those that only asked to bring the application forward before it was set, and once for each
  // action asked for before it was set, in order.
  void on_hand_over(HandOverHandler handler) {
    if (server_)
      server_->on_hand_over(std::move(handler));
  }
  // The same, for an instance that offers no actions.
  void on_hand_over(std::function<void()> handler) {
    on_hand_over([handler = std::move(handler)](const std::string& action) {
      if (action.empty())
        handler();
    });
  }
  // Main thread. Refused requests from then on.
  void on_diagnostic(DiagnosticHandler handler) {
    if (server_)
      server_->on_diagnostic(std::move(handler));
  }

 private:
  InstanceClaim(bool handed_over, std::unique_ptr<InstanceServer> server)
      : handed_over_(handed_over), server_(std::move(server)) {}

  bool handed_over_;
  std::unique_ptr<InstanceServer> server_;
};

// What a start asks for.
struct InstanceRequest {
  std::string identifier;  // the application's reverse-DNS identifier
  // What this start asks a running instance for: empty to bring it forward, else an action.
  std::string action = {};
  // The actions this instance runs for later starts, when it is the first (lower-case words
  // and '-').
  std::vector<std::string> actions = {};
};

// Main thread, before the event loop runs, in the system's own place for this user. An error
// means that an instance holds the place but did not take the hand-over in time.
Result<InstanceClaim> claim_single_instance(const InstanceRequest& request);

}  // namespace platform::os
