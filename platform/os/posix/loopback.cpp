/*
 * Runs a loopback TCP server on non-blocking sockets. open() binds the listening socket and makes
 * an eventfd; wait() polls both together with the caller's connections and reports which are
 * ready; accept() then takes one queued connection for the caller to read and write. The listener
 * and each connection own their descriptors and close them on destruction, a negative socket
 * marking one already given up. Failures carry the system's text and error number.
 */
#include "platform/os/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace platform::os {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 128;

std::string error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

int fd_of(std::intptr_t socket) {
  return static_cast<int>(socket);
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Sockets use the generic sockaddr in their interface.
sockaddr* as_sockaddr(sockaddr_in* address) {
  return reinterpret_cast<sockaddr*>(address);
}

// A connection that failed while it waited to be accepted; the next one may be fine.
bool lost_before_accepted(int error) {
  switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

}  // namespace

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  // Without this test a self-move would close the socket it is meant to keep.
  if (this != &other) {
    if (socket_ >= 0)
      ::close(fd_of(socket_));
    socket_ = std::exchange(other.socket_, -1);
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() {
  if (socket_ >= 0)
    ::close(fd_of(socket_));
}

Result<std::size_t> LoopbackConnection::read_some(std::span<char> buffer) {
  ssize_t n;
  do {
    n = ::recv(fd_of(socket_), buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    return make_error(error_text(errno));
  // 0 means the peer has closed. An open connection with no data yet fails with EAGAIN instead,
  // which is returned as an error, so read after wait() has listed the connection.
  return static_cast<std::size_t>(n);
}

Status LoopbackConnection::write_all(std::string_view data, std::chrono::milliseconds timeout) {
  const int fd = fd_of(socket_);
  // Fixed once, so partial sends do not extend the time allowed.
  const auto deadline = Clock::now() + timeout;
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE error here instead of a SIGPIPE that would end the
    // process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The cast drops fractions, so less than one whole millisecond left already counts as timed
      // out.
      if (left.count() <= 0)
        return make_error(error_text(ETIMEDOUT));
      // The result of poll is not needed: the next send either makes progress, reports the real
      // error or comes back here to check the deadline.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
      continue;
    }
    return make_error(error_text(n < 0 ? errno : EPIPE));
  }
  return ok_status();
}

Result<std::unique_ptr<LoopbackListener>> LoopbackListener::open(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return make_error(error_text(errno));
  // Lets a port be taken again at once after an earlier listener's connections linger in
  // TIME_WAIT; a port that another socket listens on still fails.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(port);
  socklen_t length = sizeof address;
  // getsockname writes the bound address back, which is how port 0 becomes the number the system
  // picked.
  if (::bind(fd, as_sockaddr(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0 ||
      ::getsockname(fd, as_sockaddr(&address), &length) != 0) {
    // Saved first because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    return make_error(error_text(error));
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int error = errno;
    ::close(fd);
    return make_error(error_text(error));
  }
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(fd, wake, ntohs(address.sin_port)));
}

LoopbackListener::~LoopbackListener() {
  close();
  ::close(fd_of(wake_));
}

void LoopbackListener::close() {
  // The exchange makes a second call do nothing, so the destructor can follow an explicit close().
  if (socket_ >= 0)
    ::close(fd_of(std::exchange(socket_, -1)));
}

LoopbackListener::Accept LoopbackListener::accept() {
  const int fd = ::accept4(fd_of(socket_), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0)
    return {Accepted::connection, LoopbackConnection(fd), {}};
  const int error = errno;
  if (error == EAGAIN || error == EWOULDBLOCK)
    return {Accepted::none, std::nullopt, {}};
  // Any error not listed as lost counts as exhausted: ECONNABORTED is lost, EMFILE is exhausted.
  return {lost_before_accepted(error) ? Accepted::lost : Accepted::exhausted, std::nullopt,
          error_text(error)};
}

void LoopbackListener::wake() {
  const uint64_t one = 1;
  // One write cannot overflow the counter; a listener that no longer waits ignores it.
  [[maybe_unused]] const ssize_t written = ::write(fd_of(wake_), &one, sizeof one);
}

Result<LoopbackListener::Ready> LoopbackListener::wait(
    bool accepting, std::span<LoopbackConnection* const> connections,
    std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  fds.reserve(connections.size() + 2);
  // Slots 0 and 1 are the wake-up and the listener, even when not accepting: poll skips a negative
  // descriptor and leaves its revents 0.
  fds.push_back({fd_of(wake_), POLLIN, 0});
  fds.push_back({accepting ? fd_of(socket_) : -1, POLLIN, 0});
  for (const LoopbackConnection* connection : connections)
    fds.push_back({fd_of(connection->socket_), POLLIN, 0});
  // A negative timeout would make poll wait without end, so it becomes 0; 90000 becomes 60000, and
  // the caller may get an empty result early.
  const int milliseconds = static_cast<int>(std::clamp<long long>(timeout.count(), 0, 60000));
  Ready ready;
  if (::poll(fds.data(), fds.size(), milliseconds) < 0) {
    if (errno == EINTR)
      return ready;  // nothing, this time
    return make_error(error_text(errno));
  }
  // Any event counts, not just POLLIN: a hang-up or error also marks a connection readable, and
  // the read then reveals it.
  ready.woken = fds[0].revents != 0;
  ready.acceptable = fds[1].revents != 0;
  for (std::size_t i = 2; i < fds.size(); ++i)
    if (fds[i].revents != 0)
      ready.readable.push_back(i - 2);
  return ready;
}

std::string refused_connection_error() {
  return error_text(ECONNREFUSED);
}

}  // namespace platform::os
