#include "platform/os/posix/single_instance/socket_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/common/hand_over_lines.h"

namespace platform::os {

namespace {

constexpr guint kRequestSeconds = 5;  // a connection that says nothing is closed after this
constexpr std::size_t kMostConnections = 16;

Attempt attempt(Attempt::Kind kind, std::string why = {}) {
  return Attempt{kind, nullptr, std::move(why)};
}

std::string os_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The peer's user as the kernel recorded it when the peer connected or listened.
bool peer_is_this_user(int fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
    return false;  // no credentials: refuse
  return cred.uid == geteuid();
}

// A socket address, and how messages name it.
struct Address {
  sockaddr_un un{};
  socklen_t length = 0;
  std::string shown;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&un); }
};

// `name` in the folder open as `folder_fd` (at `folder`): by its path where that fits a socket
// address, else through this process's link to the open folder, which is short whatever the
// folder's path and reaches only what the folder lets reach.
std::optional<Address> address_in_folder(int folder_fd, const std::string& folder,
                                         const std::string& name) {
  Address address;
  address.un.sun_family = AF_UNIX;
  address.shown = folder + "/" + name;
  std::string path = address.shown;
  if (path.size() >= sizeof address.un.sun_path)
    path = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + name;
  if (path.size() >= sizeof address.un.sun_path)
    return std::nullopt;
  std::memcpy(address.un.sun_path, path.c_str(), path.size() + 1);
  address.length = sizeof address.un;
  return address;
}

// In the kernel's abstract namespace: no file, gone with the socket, but open to any local user
// to take first, so only the peer credentials tell whose it is.
Address abstract_address(const std::string& name) {
  Address address;
  address.un.sun_family = AF_UNIX;
  std::memcpy(address.un.sun_path + 1, name.data(), name.size());  // sun_path[0] stays NUL
  address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  address.shown = "@" + name;
  return address;
}

// Our own folder: a directory (not a link), this user's, closed to everyone else.
bool folder_is_ours(int folder_fd) {
  struct stat st {};
  if (fstat(folder_fd, &st) != 0)
    return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Serves on `listen_fd`. In a folder it holds the lock (`lock_fd`) and the folder (`folder_fd`)
// with its socket file `socket_name`; in the abstract namespace neither (both -1).
class SocketServer final : public InstanceServer {
 public:
  SocketServer(int lock_fd, int folder_fd, std::string socket_name, int listen_fd,
               std::vector<std::string> actions)
      : lock_fd_(lock_fd),
        folder_fd_(folder_fd),
        socket_name_(std::move(socket_name)),
        listen_fd_(listen_fd),
        actions_(std::move(actions)) {
    listen_watch_ = g_unix_fd_add(listen_fd_, G_IO_IN, on_incoming, this);
  }

  ~SocketServer() override {
    for (Connection& c : connections_)
      close_connection(c);
    g_source_remove(listen_watch_);
    if (folder_fd_ >= 0) {
      unlinkat(folder_fd_, socket_name_.c_str(), 0);  // before the lock goes, so that no start
      close(folder_fd_);                              // finds it stale
    }
    close(listen_fd_);
    if (lock_fd_ >= 0)
      close(lock_fd_);
  }

  void on_hand_over(HandOverHandler handler) override {
    hand_overs_.set_handler(std::move(handler));
  }
  void on_diagnostic(DiagnosticHandler handler) override {
    hand_overs_.set_diagnostics(std::move(handler));
  }

 private:
  struct Connection {
    SocketServer* server;
    int fd;
    std::string received;
    guint watch = 0;
    guint timeout = 0;
  };

  static gboolean on_incoming(gint fd, GIOCondition, gpointer self) {
    auto* server = static_cast<SocketServer*>(self);
    for (;;) {
      int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0)
        break;  // EAGAIN: all taken; anything else: the next one
      if (!peer_is_this_user(client) || server->connections_.size() >= kMostConnections) {
        close(client);
        continue;
      }
      server->connections_.push_back({server, client, {}});
      Connection& c = server->connections_.back();
      c.watch = g_unix_fd_add(client, G_IO_IN, on_readable, &c);
      c.timeout = g_timeout_add_seconds(kRequestSeconds, on_timeout, &c);
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_readable(gint fd, GIOCondition, gpointer data) {
    auto& c = *static_cast<Connection*>(data);
    char buffer[kLongestRequest];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
      return G_SOURCE_CONTINUE;
    if (n > 0)
      c.received.append(buffer, static_cast<std::size_t>(n));
    std::size_t end = c.received.find('\n');
    if (end == std::string::npos && n > 0 && c.received.size() < kLongestRequest)
      return G_SOURCE_CONTINUE;
    SocketServer& server = *c.server;
    if (auto action = server.read_request(c.received)) {
      server.hand_overs_.arrived(*action);
      (void)send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
    } else {
      (void)send(fd, kRefusal.data(), kRefusal.size(), MSG_NOSIGNAL);
    }
    c.watch = 0;  // this source ends by returning G_SOURCE_REMOVE
    server.finish(c);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_timeout(gpointer data) {
    auto& c = *static_cast<Connection*>(data);
    c.timeout = 0;
    c.server->finish(c);
    return G_SOURCE_REMOVE;
  }

  static void close_connection(Connection& c) {
    if (c.watch)
      g_source_remove(c.watch);
    if (c.timeout)
      g_source_remove(c.timeout);
    close(c.fd);
  }

  // The action a request line asks for ("" to bring the application forward); nullopt, with a
  // diagnostic, for anything else.
  std::optional<std::string> read_request(const std::string& line) const {
    std::optional<std::string> action = platform::os::read_request(line, actions_);
    if (!action)
      hand_overs_.diagnostic("refused a request on the instance socket: \"" + shown_request(line) +
                             "\"");
    return action;
  }

  void finish(Connection& c) {
    close_connection(c);
    connections_.remove_if([&](const Connection& other) { return &other == &c; });
  }

  int lock_fd_;
  int folder_fd_;
  std::string socket_name_;
  int listen_fd_;
  std::vector<std::string> actions_;
  guint listen_watch_ = 0;
  std::list<Connection> connections_;  // stable addresses: the sources point at them
  HandOvers hand_overs_;
};

// What became of one connection to the running instance.
enum class Asked { answered, gone, not_ours, no_answer, refused };

Asked ask_running_instance(const Address& address, const std::string& request,
                           Clock::time_point deadline) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return Asked::gone;
  Asked result = Asked::gone;
  if (connect(fd, address.get(), address.length) == 0) {
    if (!peer_is_this_user(fd)) {
      result = Asked::not_ours;
    } else {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      timeval wait{};
      wait.tv_sec = static_cast<time_t>(std::max<int64_t>(left.count(), 1000) / 1000000);
      wait.tv_usec = static_cast<suseconds_t>(std::max<int64_t>(left.count(), 1000) % 1000000);
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
      std::string answer;
      if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
        char buffer[16];
        for (;;) {
          ssize_t n = recv(fd, buffer, sizeof buffer, 0);
          if (n > 0) {
            answer.append(buffer, static_cast<std::size_t>(n));
            if (answer.find('\n') != std::string::npos || answer.size() > kLongestRequest)
              break;
            continue;
          }
          if (n < 0 && errno == EINTR)
            continue;
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            result = Asked::no_answer;
          break;
        }
      }
      if (answer == kAnswer)
        result = Asked::answered;
      else if (answer == kRefusal)
        result = Asked::refused;
    }
  }
  close(fd);
  return result;
}

// A socket listening on `address`, or -1 with errno set.
int listen_on(const Address& address) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -1;
  if (bind(fd, address.get(), address.length) != 0 || listen(fd, 8) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// <base>/<folder>/<stem>.socket, owned by whoever holds the lock on <stem>.lock beside it.
Result<Attempt> claim_in_folder(const InstanceNames& names, const std::string& base,
                                Clock::time_point deadline, const Requests& requests) {
  if (base.empty() || base[0] != '/')
    return attempt(Attempt::Kind::unavailable, "there is no runtime or cache folder");
  if (g_mkdir_with_parents(base.c_str(), 0700) != 0)
    return attempt(Attempt::Kind::unavailable, os_error("cannot make " + base));
  std::string folder = base + "/" + names.folder;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return attempt(Attempt::Kind::unavailable, os_error("cannot make " + folder));
  // Everything below goes through this descriptor, so it is the folder checked here that is used.
  int folder_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd < 0 && errno != ENOTDIR && errno != ELOOP)
    return attempt(Attempt::Kind::unavailable, os_error("cannot open " + folder));
  if (folder_fd < 0 || !folder_is_ours(folder_fd)) {
    if (folder_fd >= 0)
      close(folder_fd);
    return attempt(Attempt::Kind::foreign, folder + " is not a folder of this user's alone");
  }
  auto fail = [&](Attempt::Kind kind, std::string why) -> Result<Attempt> {
    close(folder_fd);
    return attempt(kind, std::move(why));
  };

  std::string socket_name = names.stem + ".socket";
  std::optional<Address> address = address_in_folder(folder_fd, folder, socket_name);
  if (!address)
    return fail(Attempt::Kind::unavailable, "no socket address reaches " + folder);
  std::string lock_name = names.stem + ".lock";
  int lock_fd =
      openat(folder_fd, lock_name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd < 0)
    return fail(Attempt::Kind::unavailable, os_error("cannot open " + folder + "/" + lock_name));
  struct stat st {};
  if (fstat(lock_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(lock_fd);
    return fail(Attempt::Kind::foreign, folder + "/" + lock_name + " is not this user's file");
  }

  for (;;) {
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      // The lock is ours, so a socket file here is a dead instance's.
      unlinkat(folder_fd, socket_name.c_str(), 0);
      int listen_fd = listen_on(*address);
      // The folder is closed to others already; the socket itself is too, whatever the umask.
      if (listen_fd < 0 || fchmodat(folder_fd, socket_name.c_str(), 0600, 0) != 0) {
        std::string why = os_error("cannot listen on " + address->shown);
        if (listen_fd >= 0) {
          unlinkat(folder_fd, socket_name.c_str(), 0);
          close(listen_fd);
        }
        close(lock_fd);  // for a start after this one to find the same
        return fail(Attempt::Kind::unavailable, why);
      }
      return Attempt{Attempt::Kind::first,
                     std::make_unique<SocketServer>(lock_fd, folder_fd, socket_name, listen_fd,
                                                    requests.offered)};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      std::string message = os_error("cannot lock " + folder + "/" + lock_name);
      close(lock_fd);
      close(folder_fd);
      return make_error(message);
    }
    // Held: the running instance may still be between its lock and its listen, or ending.
    Asked asked = ask_running_instance(*address, request_line(requests.action), deadline);
    if (asked == Asked::refused) {
      close(lock_fd);
      close(folder_fd);
      return make_error("the instance on " + address->shown + " refused the request \"" +
                        requests.action + "\"");
    }
    if (asked == Asked::answered || asked == Asked::not_ours) {
      close(lock_fd);
      if (asked == Asked::not_ours)
        return fail(Attempt::Kind::foreign, "another user listens on " + address->shown);
      return fail(Attempt::Kind::handed_over, {});
    }
    if (asked == Asked::no_answer || Clock::now() >= deadline) {
      close(lock_fd);
      close(folder_fd);
      return make_error("an instance is running on " + address->shown +
                        " but did not take the hand-over");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The name itself is the lock: the kernel lets one socket bind it and frees it with the socket.
Result<Attempt> claim_abstract(const InstanceNames& names, Clock::time_point deadline,
                               const Requests& requests) {
  Address address = abstract_address(abstract_socket_name(names, geteuid()));
  for (;;) {
    int listen_fd = listen_on(address);
    if (listen_fd >= 0)
      return Attempt{Attempt::Kind::first, std::make_unique<SocketServer>(
                                               -1, -1, std::string(), listen_fd, requests.offered)};
    if (errno != EADDRINUSE)
      return attempt(Attempt::Kind::unavailable, os_error("cannot listen on " + address.shown));
    // Bound: the running instance, perhaps between its bind and its listen, or ending.
    Asked asked = ask_running_instance(address, request_line(requests.action), deadline);
    if (asked == Asked::refused)
      return make_error("the instance on " + address.shown + " refused the request \"" +
                        requests.action + "\"");
    if (asked == Asked::answered)
      return attempt(Attempt::Kind::handed_over);
    if (asked == Asked::not_ours)
      return attempt(Attempt::Kind::foreign, "another user holds " + address.shown);
    if (asked == Asked::no_answer || Clock::now() >= deadline)
      return make_error("an instance is running on " + address.shown +
                        " but did not take the hand-over");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

Result<Attempt> claim_on_socket(const InstanceNames& names, const std::string& base,
                                Clock::time_point deadline, const Requests& requests) {
  auto in_folder = claim_in_folder(names, base, deadline, requests);
  if (!in_folder || in_folder->kind == Attempt::Kind::first ||
      in_folder->kind == Attempt::Kind::handed_over)
    return in_folder;
  auto abstract = claim_abstract(names, deadline, requests);
  if (abstract &&
      (abstract->kind == Attempt::Kind::foreign || abstract->kind == Attempt::Kind::unavailable))
    abstract->why = in_folder->why + "; " + abstract->why;
  return abstract;
}

}  // namespace platform::os
