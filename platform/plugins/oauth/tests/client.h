#pragma once
// Small blocking TCP helpers for talking to listeners on 127.0.0.1 as a misbehaving client
// would, and for checking which ports are taken.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace platform::testing {

inline sockaddr_in loopback_address(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A connected (or, before connect(), just created) client socket; closed when it goes.
class Client {
 public:
  Client() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  explicit Client(uint16_t port) : Client() { connect_to(port); }
  ~Client() {
    if (fd_ >= 0)
      close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  Client(Client&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

  bool connect_to(uint16_t port) {
    sockaddr_in address = loopback_address(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    return connected_;
  }
  bool connected() const { return connected_; }

  // Sends everything it can; false once the peer has gone.
  bool send_all(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads until the peer closes (or resets) the connection or the deadline passes. `closed`
  // tells which.
  std::string read_until_closed(bool* closed = nullptr,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
        continue;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        if (closed)
          *closed = true;
        return received;
      }
      received.append(buffer, static_cast<std::size_t>(n));
    }
    if (closed)
      *closed = false;
    return received;
  }

  int fd() const { return fd_; }

 private:
  int fd_;
  bool connected_ = false;
};

// A socket listening on 127.0.0.1, so that its port is taken.
class PortHolder {
 public:
  explicit PortHolder(uint16_t port = 0) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = loopback_address(port);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(fd_, 8) == 0;
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~PortHolder() { close(fd_); }
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  bool ok() const { return ok_; }
  uint16_t port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool ok_ = false;
  uint16_t port_ = 0;
};

// A port that was free a moment ago.
inline uint16_t free_port() {
  return PortHolder().port();
}

inline bool nothing_listens(uint16_t port) {
  Client client;
  return !client.connect_to(port) && errno == ECONNREFUSED;
}

template <typename Predicate>
bool wait_until(Predicate predicate, std::chrono::seconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return predicate();
}

}  // namespace platform::testing
