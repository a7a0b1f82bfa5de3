#pragma once
// The single instance on Linux: where it is looked for, and the claim there.
//
// One running instance of an application per user and X display. The first start claims the
// place and keeps the claim for the life of the process; a later start hands over to the
// running instance (which then brings its window forward) and ends, before it has built
// anything. The place is a name on the session bus, or without a session bus a socket in the
// user's runtime folder (taken with the bus name too, so that a start without the bus still
// finds a shell that has one). A killed instance leaves nothing that stops the next start: the bus
// drops its name, the kernel its lock.
//
// Only the same user may hand over: each side asks the kernel (through the bus, or the socket's
// peer credentials) who the other is, and does not talk to another user's instance.
//
// A later start may ask for one of the actions the running instance offers instead of bringing
// it forward: ActivateAction of the freedesktop application interface on the bus, the same
// request over the socket. Requests of the wrong shape, unknown actions and other users are
// refused, each with a diagnostic.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/single_instance.h"

namespace platform::os {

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

}  // namespace platform::os
