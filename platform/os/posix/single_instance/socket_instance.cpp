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
#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::os {

namespace {

// One line each way: the later start asks ("activate", or "action <name>" for one of the actions
// offered), the running instance answers once it has acted ("ok") or refuses ("refused").
constexpr std::string_view kRequest = "activate\n";
constexpr std::string_view kActionRequest = "action ";
constexpr std::string_view kAnswer = "ok\n";
constexpr std::string_view kRefusal = "refused\n";

std::string request_line(const std::string& action) {
  return action.empty() ? std::string(kRequest) : std::string(kActionRequest) + action + "\n";
}
constexpr std::size_t kLongestRequest = 64;
constexpr guint kRequestSeconds = 5;  // a connection that says nothing is closed after this
constexpr std::size_t kMostConnections = 16;

Attempt attempt(Attempt::Kind kind) {
  return Attempt{kind, nullptr};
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

bool fill_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Our own folder: a directory (not a link), this user's, closed to everyone else.
bool folder_is_ours(const std::string& folder) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0)
    return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

class SocketServer final : public InstanceServer {
 public:
  SocketServer(int lock_fd, int listen_fd, std::string socket_path,
               std::vector<std::string> actions)
      : lock_fd_(lock_fd),
        listen_fd_(listen_fd),
        socket_path_(std::move(socket_path)),
        actions_(std::move(actions)) {
    listen_watch_ = g_unix_fd_add(listen_fd_, G_IO_IN, on_incoming, this);
  }

  ~SocketServer() override {
    for (Connection& c : connections_)
      close_connection(c);
    g_source_remove(listen_watch_);
    unlink(socket_path_.c_str());  // before the lock goes, so that no start finds it stale
    close(listen_fd_);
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
    if (line == kRequest)
      return std::string();
    if (line.starts_with(kActionRequest) && line.ends_with('\n')) {
      std::string action = line.substr(kActionRequest.size());
      action.pop_back();
      if (std::find(actions_.begin(), actions_.end(), action) != actions_.end())
        return action;
    }
    std::string shown;
    for (char ch : line.substr(0, kLongestRequest))
      shown += (ch >= 0x20 && ch < 0x7f) ? ch : '?';
    hand_overs_.diagnostic("refused a request on the instance socket: \"" + shown + "\"");
    return std::nullopt;
  }

  void finish(Connection& c) {
    close_connection(c);
    connections_.remove_if([&](const Connection& other) { return &other == &c; });
  }

  int lock_fd_;
  int listen_fd_;
  std::string socket_path_;
  std::vector<std::string> actions_;
  guint listen_watch_ = 0;
  std::list<Connection> connections_;  // stable addresses: the sources point at them
  HandOvers hand_overs_;
};

// What became of one connection to the running instance.
enum class Asked { answered, gone, not_ours, no_answer, refused };

Asked ask_running_instance(const sockaddr_un& address, const std::string& request,
                           Clock::time_point deadline) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return Asked::gone;
  Asked result = Asked::gone;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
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

Result<std::unique_ptr<InstanceServer>> serve(int lock_fd, const std::string& path,
                                              const sockaddr_un& address,
                                              const std::vector<std::string>& actions) {
  // The lock is ours, so a socket file here is a dead instance's.
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return make_error(os_error("cannot create the instance socket"));
  // The folder is closed to others already; the socket itself is too, whatever the umask.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    std::string message = os_error("cannot listen on " + path);
    close(fd);
    return make_error(message);
  }
  return std::unique_ptr<InstanceServer>(
      std::make_unique<SocketServer>(lock_fd, fd, path, actions));
}

}  // namespace

Result<Attempt> claim_on_socket(const InstanceNames& names, const std::string& base,
                                Clock::time_point deadline, const Requests& requests) {
  if (base.empty() || base[0] != '/')
    return attempt(Attempt::Kind::unavailable);
  if (g_mkdir_with_parents(base.c_str(), 0700) != 0)
    return attempt(Attempt::Kind::unavailable);
  std::string folder = base + "/" + names.folder;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return attempt(Attempt::Kind::unavailable);
  if (!folder_is_ours(folder))
    return attempt(Attempt::Kind::foreign);

  std::string socket_path = folder + "/" + names.stem + ".socket";
  sockaddr_un address;
  if (!fill_address(socket_path, address))
    return attempt(Attempt::Kind::unavailable);  // too long for a socket address
  std::string lock_path = folder + "/" + names.stem + ".lock";
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd < 0)
    return attempt(Attempt::Kind::unavailable);
  struct stat st {};
  if (fstat(lock_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(lock_fd);
    return attempt(Attempt::Kind::foreign);
  }

  for (;;) {
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      auto server = serve(lock_fd, socket_path, address, requests.offered);
      if (!server) {
        close(lock_fd);
        return server.error();
      }
      return Attempt{Attempt::Kind::first, std::move(*server)};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      std::string message = os_error("cannot lock " + lock_path);
      close(lock_fd);
      return make_error(message);
    }
    // Held: the running instance may still be between its lock and its listen, or ending.
    Asked asked = ask_running_instance(address, request_line(requests.action), deadline);
    if (asked == Asked::answered || asked == Asked::not_ours) {
      close(lock_fd);
      return attempt(asked == Asked::answered ? Attempt::Kind::handed_over
                                              : Attempt::Kind::foreign);
    }
    if (asked == Asked::refused) {
      close(lock_fd);
      return make_error("the instance on " + socket_path + " refused the request \"" +
                        requests.action + "\"");
    }
    if (asked == Asked::no_answer || Clock::now() >= deadline) {
      close(lock_fd);
      return make_error("an instance is running on " + socket_path +
                        " but did not take the hand-over");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace platform::os
