#pragma once
// One running instance of an application per user and X display. The first start claims the
// place and keeps the claim for the life of the process; a later start hands over to the
// running instance (which then brings its window forward) and ends, before it has built
// anything. The place is a name on the session bus, or without a session bus a socket in the
// user's runtime folder (taken with the bus name too, so that a start without the bus still
// finds a shell that has one), or where no such folder can be had, a socket name in the kernel's
// abstract namespace. A killed instance leaves nothing that stops the next start: the bus drops
// its name, the kernel its lock and its abstract names. An instance that cannot serve later
// starts says why on standard error.
//
// Only the same user may hand over: each side asks the kernel (through the bus, or the socket's
// peer credentials) who the other is, and does not talk to another user's instance.
//
// A later start may ask for one of the actions the running instance offers instead of bringing
// it forward: ActivateAction of the freedesktop application interface on the bus, the same
// request over the socket. Requests of the wrong shape, unknown actions and other users are
// refused, each with a diagnostic.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform::services {

// A later start's request: bring the application forward (`action` empty), or run one of the
// actions the instance offers (InstancePlace::actions).
using HandOverHandler = std::function<void(const std::string& action)>;
// A request that was refused, and why, for the application's log.
using DiagnosticHandler = std::function<void(const std::string& text)>;

// What serves later starts for the first instance; internal to the mechanisms.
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

// Where to look, spelled out.
struct InstancePlace {
  std::string identifier;   // the application's reverse-DNS identifier
  std::string display;      // the X display, as in $DISPLAY
  std::string bus_address;  // the session bus; empty: none
  std::string socket_base;  // the user's runtime folder; empty: none
  // How long a running instance may take to answer (it may still be starting).
  std::chrono::milliseconds patience = std::chrono::seconds(10);
  // What this start asks a running instance for: empty to bring it forward, else an action.
  std::string action = {};
  // The actions this instance runs for later starts, when it is the first (lower-case words
  // and '-').
  std::vector<std::string> actions = {};
};

// The place of this process: $DISPLAY; the session bus of $DBUS_SESSION_BUS_ADDRESS, else the
// one at $XDG_RUNTIME_DIR/bus (no bus is started for the purpose); $XDG_RUNTIME_DIR, else the
// user's cache folder.
InstancePlace instance_place(std::string_view identifier);

// Main thread, before the event loop runs. An error means that an instance holds the place but
// did not take the hand-over in time.
Result<InstanceClaim> claim_single_instance(const InstancePlace& place);

}  // namespace platform::services
