#include "platform/os/loopback.h"

// winsock2.h before windows.h, which would otherwise bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/os/windows/system_text.h"

namespace platform::os {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 128;

std::string error_text(int error_number) {
  return windows::error_text(static_cast<DWORD>(error_number));
}

std::string last_error() {
  return error_text(WSAGetLastError());
}

SOCKET socket_of(std::intptr_t socket) {
  return static_cast<SOCKET>(socket);
}

std::intptr_t held(SOCKET socket) {
  return static_cast<std::intptr_t>(socket);
}

// Winsock is started by each owner of a socket and stopped again when it goes: the system counts
// the starts, so there is no process-wide flag of ours. A listener holds one start and every
// connection it hands out one more, since a connection may outlive its listener.
bool start_winsock() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void close_socket(std::intptr_t socket) {
  closesocket(socket_of(socket));
  WSACleanup();
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

sockaddr* as_sockaddr(sockaddr_in* address) {
  return reinterpret_cast<sockaddr*>(address);
}

bool make_non_blocking(SOCKET socket) {
  u_long on = 1;
  return ioctlsocket(socket, FIONBIO, &on) == 0;
}

// Sockets are inherited by child processes unless made without that.
SOCKET new_socket(int type, int protocol) {
  return WSASocketW(AF_INET, type, protocol, nullptr, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// The wake-up: a datagram socket on 127.0.0.1 connected to itself, which takes datagrams from
// its own address only (no other socket can have that address). wake() sends one to it; it is
// never read, so once rung every wait sees it.
SOCKET open_wake_socket() {
  const SOCKET wake = new_socket(SOCK_DGRAM, IPPROTO_UDP);
  if (wake == INVALID_SOCKET)
    return wake;
  sockaddr_in address = loopback(0);
  int length = sizeof address;
  if (bind(wake, as_sockaddr(&address), sizeof address) != 0 ||
      getsockname(wake, as_sockaddr(&address), &length) != 0 ||
      connect(wake, as_sockaddr(&address), sizeof address) != 0 || !make_non_blocking(wake)) {
    const int error = WSAGetLastError();
    closesocket(wake);
    WSASetLastError(error);
    return INVALID_SOCKET;
  }
  return wake;
}

// A connection that failed while it waited to be accepted; the next one may be fine.
bool lost_before_accepted(int error) {
  switch (error) {
    case WSAEINTR:
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETDOWN:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
      return true;
    default:
      return false;
  }
}

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  if (this != &other) {
    if (socket_ >= 0)
      close_socket(socket_);
    socket_ = std::exchange(other.socket_, -1);
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() {
  if (socket_ >= 0)
    close_socket(socket_);
}

Result<std::size_t> LoopbackConnection::read_some(std::span<char> buffer) {
  const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
  const int n = recv(socket_of(socket_), buffer.data(), size, 0);
  if (n == SOCKET_ERROR)
    return make_error(last_error());
  return static_cast<std::size_t>(n);
}

Status LoopbackConnection::write_all(std::string_view data, std::chrono::milliseconds timeout) {
  const SOCKET socket = socket_of(socket_);
  const auto deadline = Clock::now() + timeout;
  while (!data.empty()) {
    const int size = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
    const int n = send(socket, data.data(), size, 0);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const int error = n == SOCKET_ERROR ? WSAGetLastError() : WSAECONNRESET;
    if (error != WSAEWOULDBLOCK)
      return make_error(error_text(error));
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return make_error(error_text(WSAETIMEDOUT));
    WSAPOLLFD p{socket, POLLWRNORM, 0};
    WSAPoll(&p, 1, static_cast<INT>(std::min<long long>(left.count(), 60000)));
  }
  return ok_status();
}

Result<std::unique_ptr<LoopbackListener>> LoopbackListener::open(uint16_t port) {
  if (!start_winsock())
    return make_error(last_error());
  const SOCKET socket = new_socket(SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) {
    const std::string error = last_error();
    WSACleanup();
    return make_error(error);
  }
  // No other socket may take the port while this one has it, not even one that asks to share
  // it (SO_REUSEADDR): another program could otherwise take the sign-in's answer.
  const BOOL on = TRUE;
  setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
             sizeof on);
  sockaddr_in address = loopback(port);
  int length = sizeof address;
  SOCKET wake = INVALID_SOCKET;
  if (bind(socket, as_sockaddr(&address), sizeof address) != 0 || listen(socket, kBacklog) != 0 ||
      getsockname(socket, as_sockaddr(&address), &length) != 0 || !make_non_blocking(socket) ||
      (wake = open_wake_socket()) == INVALID_SOCKET) {
    const std::string error = last_error();
    closesocket(socket);
    WSACleanup();
    return make_error(error);
  }
  return std::unique_ptr<LoopbackListener>(
      new LoopbackListener(held(socket), held(wake), ntohs(address.sin_port)));
}

LoopbackListener::~LoopbackListener() {
  close();
  closesocket(socket_of(wake_));
  WSACleanup();
}

void LoopbackListener::close() {
  if (socket_ >= 0)
    closesocket(socket_of(std::exchange(socket_, -1)));
}

LoopbackListener::Accept LoopbackListener::accept() {
  const SOCKET connection = ::accept(socket_of(socket_), nullptr, nullptr);
  if (connection != INVALID_SOCKET) {
    // Accepted sockets take the listener's properties; set what matters anyway.
    SetHandleInformation(reinterpret_cast<HANDLE>(connection), HANDLE_FLAG_INHERIT, 0);
    if (!make_non_blocking(connection) || !start_winsock()) {
      const std::string error = last_error();
      closesocket(connection);
      return {Accepted::lost, std::nullopt, error};
    }
    return {Accepted::connection, LoopbackConnection(held(connection)), {}};
  }
  const int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK)
    return {Accepted::none, std::nullopt, {}};
  return {lost_before_accepted(error) ? Accepted::lost : Accepted::exhausted, std::nullopt,
          error_text(error)};
}

void LoopbackListener::wake() {
  // A full buffer means it was rung already; a listener that no longer waits ignores it.
  send(socket_of(wake_), "!", 1, 0);
}

Result<LoopbackListener::Ready> LoopbackListener::wait(
    bool accepting, std::span<LoopbackConnection* const> connections,
    std::chrono::milliseconds timeout) {
  // WSAPoll refuses what it cannot watch, so the listening socket is left out when it is not
  // wanted (or closed) rather than passed as a placeholder.
  const bool watch_listener = accepting && socket_ >= 0;
  const std::size_t first_connection = watch_listener ? 2 : 1;
  std::vector<WSAPOLLFD> sockets;
  sockets.reserve(connections.size() + 2);
  sockets.push_back({socket_of(wake_), POLLRDNORM, 0});
  if (watch_listener)
    sockets.push_back({socket_of(socket_), POLLRDNORM, 0});
  for (const LoopbackConnection* connection : connections)
    sockets.push_back({socket_of(connection->socket_), POLLRDNORM, 0});
  const INT milliseconds = static_cast<INT>(std::clamp<long long>(timeout.count(), 0, 60000));
  Ready ready;
  if (WSAPoll(sockets.data(), static_cast<ULONG>(sockets.size()), milliseconds) == SOCKET_ERROR)
    return make_error(last_error());
  ready.woken = sockets[0].revents != 0;
  ready.acceptable = watch_listener && sockets[1].revents != 0;
  for (std::size_t i = first_connection; i < sockets.size(); ++i)
    if (sockets[i].revents != 0)
      ready.readable.push_back(i - first_connection);
  return ready;
}

std::string refused_connection_error() {
  return error_text(WSAECONNREFUSED);
}

}  // namespace platform::os
