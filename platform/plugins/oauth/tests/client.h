#pragma once
// Small blocking TCP helpers for talking to listeners on 127.0.0.1 as a misbehaving client
// would, and for checking which ports are taken.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace platform::testing {

#ifdef _WIN32
using Socket = SOCKET;
using pollfd = WSAPOLLFD;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
inline constexpr int kNoSignal = 0;
inline int poll(pollfd* sockets, unsigned long count, int timeout) {
  return WSAPoll(sockets, count, timeout);
}
inline void close(Socket socket) {
  closesocket(socket);
}
inline int last_socket_error() {
  return WSAGetLastError();
}
inline constexpr int kRefused = WSAECONNREFUSED;
inline constexpr int kInUse = WSAEADDRINUSE;
// Winsock for the test's own client sockets, for the life of the test program.
struct Winsock {
  Winsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~Winsock() { WSACleanup(); }
};
inline const Winsock winsock;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
inline constexpr int kNoSignal = MSG_NOSIGNAL;
inline int last_socket_error() {
  return errno;
}
inline constexpr int kRefused = ECONNREFUSED;
inline constexpr int kInUse = EADDRINUSE;
#endif

inline Socket new_client_socket() {
#ifdef _WIN32
  return ::socket(AF_INET, SOCK_STREAM, 0);
#else
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

// Whether `message` is the system's error `code` in the listener's form, "<text> (os error N)":
// on Linux exactly the words of glibc, elsewhere the number with some words before it.
inline bool is_os_error(const std::string& message, int code) {
#ifndef _WIN32
  if (code == ECONNREFUSED)
    return message == "Connection refused (os error 111)";
  if (code == EADDRINUSE)
    return message == "Address already in use (os error 98)";
#endif
  const std::string number = " (os error " + std::to_string(code) + ")";
  return message.ends_with(number) && message.size() > number.size() + 3;
}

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
  Client() : fd_(new_client_socket()) {}
  explicit Client(uint16_t port) : Client() { connect_to(port); }
  ~Client() {
    if (fd_ != kNoSocket)
      close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  Client(Client&& other) noexcept : fd_(other.fd_) { other.fd_ = kNoSocket; }

  bool connect_to(uint16_t port) {
    sockaddr_in address = loopback_address(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    return connected_;
  }
  bool connected() const { return connected_; }

  // Sends everything it can; false once the peer has gone.
  bool send_all(std::string_view data) {
    while (!data.empty()) {
      const auto n = ::send(fd_, data.data(), static_cast<int>(data.size()), kNoSignal);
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
      const auto n = ::recv(fd_, buffer, static_cast<int>(sizeof buffer), 0);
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

  Socket fd() const { return fd_; }

 private:
  Socket fd_;
  bool connected_ = false;
};

// A socket listening on 127.0.0.1, so that its port is taken.
class PortHolder {
 public:
  explicit PortHolder(uint16_t port = 0) : fd_(new_client_socket()) {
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
  Socket fd() const { return fd_; }

 private:
  Socket fd_;
  bool ok_ = false;
  uint16_t port_ = 0;
};

// Nothing has arrived on `socket` (no connection to accept, no data): it does not wait.
inline bool nothing_arrives(Socket socket) {
  pollfd p{socket, POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

// A port that was free a moment ago.
inline uint16_t free_port() {
  return PortHolder().port();
}

inline bool nothing_listens(uint16_t port) {
  Client client;
  return !client.connect_to(port) && last_socket_error() == kRefused;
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
