#include "platform/os/posix/single_instance/single_instance.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/os/posix/single_instance/bus_instance.h"
#include "platform/os/posix/single_instance/instance_names.h"
#include "platform/os/posix/single_instance/socket_instance.h"

namespace platform::os {

namespace {

std::string env(const char* name) {
  const char* value = g_getenv(name);
  return value ? value : "";
}

// The session bus that the user's session has; never one started for the purpose.
std::string session_bus_address() {
  std::string address = env("DBUS_SESSION_BUS_ADDRESS");
  if (!address.empty())
    return address;
  std::string runtime = env("XDG_RUNTIME_DIR");
  if (runtime.empty())
    return {};
  std::string path = runtime + "/bus";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
    return {};
  char* escaped = g_dbus_address_escape_value(path.c_str());
  address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

// Later starts reach this instance on the bus and, without one, on the socket.
class BothServers final : public InstanceServer {
 public:
  BothServers(std::unique_ptr<InstanceServer> bus, std::unique_ptr<InstanceServer> socket)
      : bus_(std::move(bus)), socket_(std::move(socket)) {}
  void on_hand_over(HandOverHandler handler) override {
    bus_->on_hand_over(handler);
    socket_->on_hand_over(std::move(handler));
  }
  void on_diagnostic(DiagnosticHandler handler) override {
    bus_->on_diagnostic(handler);
    socket_->on_diagnostic(std::move(handler));
  }

 private:
  std::unique_ptr<InstanceServer> bus_;
  std::unique_ptr<InstanceServer> socket_;
};

// Says why an instance serves fewer later starts than it should; never silently.
void warn(const std::string& what) {
  std::fprintf(stderr, "single instance: %s\n", what.c_str());
  std::fflush(stderr);
}

InstanceClaim settle(Attempt attempt) {
  switch (attempt.kind) {
    case Attempt::Kind::first:
      return InstanceClaim::first(std::move(attempt.server));
    case Attempt::Kind::handed_over:
      return InstanceClaim::handed_over_to_running();
    case Attempt::Kind::foreign:
    case Attempt::Kind::unavailable:
      break;
  }
  warn(attempt.why + "; this instance runs on its own and later starts will not find it");
  return InstanceClaim::first(nullptr);
}

}  // namespace

InstancePlace instance_place(std::string_view identifier) {
  InstancePlace place;
  place.identifier = std::string(identifier);
  place.display = env("DISPLAY");
  place.bus_address = session_bus_address();
  // XDG_RUNTIME_DIR, else the user's cache folder.
  place.socket_base = g_get_user_runtime_dir();
  return place;
}

Result<InstanceClaim> claim_single_instance(const InstanceRequest& request) {
  InstancePlace place = instance_place(request.identifier);
  place.action = request.action;
  place.actions = request.actions;
  return claim_single_instance(place);
}

Result<InstanceClaim> claim_single_instance(const InstancePlace& place) {
  InstanceNames names = instance_names(place.identifier, place.display);
  Clock::time_point deadline = Clock::now() + place.patience;
  const Requests requests{place.action, place.actions};
  auto on_bus = claim_on_bus(names, place.bus_address, deadline, requests);
  if (!on_bus)
    return on_bus.error();
  if (on_bus->kind == Attempt::Kind::foreign)
    on_bus->why = "another user holds " + names.bus_name + " on the session bus";
  if (on_bus->kind == Attempt::Kind::handed_over || on_bus->kind == Attempt::Kind::foreign)
    return settle(std::move(*on_bus));
  // The socket's lock decides between a start with a bus and one without (a shell started from
  // a terminal whose environment has no bus), so it is taken with the bus name too.
  auto on_socket = claim_on_socket(names, place.socket_base, deadline, requests);
  if (!on_socket)
    return on_socket.error();
  if (on_bus->kind != Attempt::Kind::first || on_socket->kind == Attempt::Kind::handed_over)
    return settle(std::move(*on_socket));  // the bus name, if taken, goes with its connection
  if (on_socket->kind != Attempt::Kind::first) {
    warn(on_socket->why + "; later starts without the session bus will not find this instance");
    return settle(std::move(*on_bus));
  }
  return InstanceClaim::first(
      std::make_unique<BothServers>(std::move(on_bus->server), std::move(on_socket->server)));
}

}  // namespace platform::os
