#pragma once
// Loopback TCP for servers that only this machine may reach: a listener on 127.0.0.1 and the
// connections it accepts, all non-blocking, one wait over all of them, and a wake-up that other
// threads can ring to end a wait. Part of the seam to the operating system (platform/os/posix:
// sockets, poll and eventfd). Every error reads "<system text> (os error N)".

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform::os {

// One accepted connection; closed when destroyed.
class LoopbackConnection {
 public:
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  // What has arrived, at most `buffer.size()` bytes, in one read; 0 once the peer has closed.
  Result<std::size_t> read_some(std::span<char> buffer);
  // All of `data`, waiting at most `timeout` for room to send the rest.
  Status write_all(std::string_view data, std::chrono::milliseconds timeout);

 private:
  friend class LoopbackListener;
  explicit LoopbackConnection(std::intptr_t socket) : socket_(socket) {}
  std::intptr_t socket_;  // the system's socket; negative once moved from
};

class LoopbackListener {
 public:
  // Listens on 127.0.0.1:`port`; 0 lets the system pick a free one. A port that lingers from an
  // earlier listener's closed connections can be taken again at once; one that another socket
  // listens on cannot.
  static Result<std::unique_ptr<LoopbackListener>> open(uint16_t port);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t port() const { return port_; }

  enum class Accepted {
    connection,  // `connection` holds it
    none,        // nothing is waiting
    lost,        // a waiting connection failed before it was taken: the next may be fine
    exhausted,   // the system is out of descriptors or memory; the connection stays queued
  };
  struct Accept {
    Accepted result = Accepted::none;
    std::optional<LoopbackConnection> connection;
    std::string error;  // for lost and exhausted
  };
  Accept accept();

  struct Ready {
    bool woken = false;
    bool acceptable = false;            // a connection waits to be accepted
    std::vector<std::size_t> readable;  // indexes into the connections waited on
  };
  // Waits at most `timeout` for the wake-up, a connection to accept (only when `accepting`) or
  // data (or the peer's end) on one of `connections`. It may also return with nothing ready.
  Result<Ready> wait(bool accepting, std::span<LoopbackConnection* const> connections,
                     std::chrono::milliseconds timeout);

  // Thread-safe and non-blocking: the current or the next wait() returns woken.
  void wake();

  // Stops listening now: the port is free before the object goes. Not thread-safe.
  void close();

 private:
  LoopbackListener(std::intptr_t socket, std::intptr_t wake, uint16_t port)
      : socket_(socket), wake_(wake), port_(port) {}

  std::intptr_t socket_;  // the listening socket; negative once closed
  std::intptr_t wake_;    // what wake() signals
  uint16_t port_;
};

// What a client is told by a port that nothing listens on, in the form of the errors above.
std::string refused_connection_error();

}  // namespace platform::os
