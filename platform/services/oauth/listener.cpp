/*
 * Waits on a loopback port for the browser request that ends an OAuth sign-in and hands the
 * captured address to an event sink. start() binds the port and launches one thread, which polls a
 * wake-up descriptor, the listening socket and the accepted connections, and serves readable
 * connections one at a time. A request is answered with a redirect or a page, reports an address,
 * or ends the listener. Serving also ends at the lifetime limit or through stop(), which wakes the
 * thread; the destructor stops and joins it before releasing the descriptors the two sides share.
 */
#include "platform/services/oauth/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <system_error>

#include "platform/base/utf8.h"
#include "platform/services/oauth/capture.h"
#include "platform/services/oauth/http_head.h"
#include "platform/services/oauth/page.h"
#include "platform/url/url.h"

namespace platform::services::oauth {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 128;
// Bounds a whole answer, not a single send: the serving thread writes it itself, and other
// connections wait meanwhile.
constexpr auto kWriteTimeout = std::chrono::seconds(5);
// Connections taken from the queue per wake-up, so that serving is not starved by a flood.
constexpr int kAcceptBurst = 64;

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

// Returns a listening, non-blocking descriptor that the caller has to close. Port 0 lets the
// system pick a free port.
Result<int> bind_loopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return make_error(os_error_text(errno));
  // Lets a port be taken again at once after an earlier listener's connections linger in
  // TIME_WAIT; a port that another socket listens on still fails.
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(port);
  if (bind(fd, as_sockaddr(&address), sizeof address) != 0 || listen(fd, kBacklog) != 0) {
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    close(fd);
    return make_error(os_error_text(error));
  }
  return fd;
}

// Writes all of `data` within the write timeout; the socket is non-blocking.
Status write_all(int fd, std::string_view data) {
  const auto deadline = Clock::now() + kWriteTimeout;
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
    // could end the whole process.
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0)
        return make_error(os_error_text(ETIMEDOUT));
      pollfd p{fd, POLLOUT, 0};
      // The result is not needed: after a timeout, a signal or an error the loop tries send()
      // again, which either makes progress, reports the error or leads back to the deadline check.
      poll(&p, 1, static_cast<int>(left.count()));
      continue;
    }
    return make_error(os_error_text(n < 0 ? errno : EPIPE));
  }
  return ok_status();
}

// Without "?" find() gives npos, which min() cuts to the full length: "/cb?code=1" gives "/cb",
// and "/cb" stays as it is.
std::string_view path_of(std::string_view target) {
  return target.substr(0, std::min(target.find('?'), target.size()));
}

// True for errors that concern one incoming connection or an interrupted call, after which the
// next accept can succeed at once. Others, such as running out of descriptors (EMFILE), give false
// and make serve() pause accepting.
bool accept_error_is_per_connection(int error) {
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

std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

// A null config, and a null or absent member, leave the default in place. An empty "ports" list is
// kept as given, and start() then refuses it.
Result<ListenerSettings> parse_settings(const Json& config) {
  ListenerSettings settings;
  if (config.is_null())
    return settings;
  if (!config.is_object())
    return make_error("`config` must be an object");

  if (auto it = config.find("ports"); it != config.end() && !it->is_null()) {
    static constexpr std::string_view kPortsError =
        "`config.ports` must be a list of port numbers from 0 to 65535";
    if (!it->is_array())
      return make_error(std::string(kPortsError));
    std::vector<uint16_t> ports;
    for (const Json& port : *it) {
      // The type test comes before the conversion: -1, 80.0 and "80" are not unsigned numbers, and
      // 65536 fails the range test, so the cast to 16 bits below loses nothing.
      if (!port.is_number_unsigned() || port.get<uint64_t>() > 65535) {
        return make_error(std::string(kPortsError));
      }
      ports.push_back(static_cast<uint16_t>(port.get<uint64_t>()));
    }
    settings.ports = std::move(ports);
  }
  if (auto it = config.find("response"); it != config.end() && !it->is_null()) {
    if (!it->is_string())
      return make_error("`config.response` must be a text");
    settings.response = it->get<std::string>();
  }
  if (auto it = config.find("redirect_uri"); it != config.end() && !it->is_null()) {
    if (!it->is_string())
      return make_error("`config.redirect_uri` must be a text");
    std::string uri = it->get<std::string>();
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    if (uri.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return make_error(
          "`config.redirect_uri` must not contain CR, LF or NUL: it is sent as the Location "
          "header");
    }
    settings.redirect_uri = std::move(uri);
  }
  return settings;
}

// An accepted connection that has not been read yet. The descriptor belongs to the list in
// serve(), and the deadline is the accept time plus the read timeout.
struct Listener::Pending {
  int fd;
  Clock::time_point deadline;
};

Result<std::unique_ptr<Listener>> Listener::start(ListenerSettings settings, EventSink sink,
                                                  Logger logger, ListenerLimits limits) {
  int fd = -1;
  if (settings.ports) {
    if (settings.ports->empty())
      return make_error("could not resolve to any addresses");
    std::string last_error;
    // The first port that binds wins: with 8000 taken and 8001 free, 8001 is used. If none binds,
    // the error of the last one tried is returned.
    for (uint16_t port : *settings.ports) {
      Result<int> bound = bind_loopback(port);
      if (bound) {
        fd = *bound;
        break;
      }
      last_error = bound.error().message;
    }
    if (fd < 0)
      return make_error(std::move(last_error));
  } else {
    Result<int> bound = bind_loopback(0);
    if (!bound)
      return bound.error();
    fd = *bound;
  }

  std::unique_ptr<Listener> listener(new Listener());
  listener->listen_fd_ = fd;
  // Asks the system for the real port, which is not known beforehand when port 0 was bound.
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, as_sockaddr(&address), &length) != 0) {
    return make_error(os_error_text(errno));  // the destructor closes the socket
  }
  listener->port_ = ntohs(address.sin_port);
  listener->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listener->wake_fd_ < 0)
    return make_error(os_error_text(errno));
  listener->settings_ = std::move(settings);
  listener->sink_ = std::move(sink);
  listener->logger_ = std::move(logger);
  listener->limits_ = limits;

  // The thread keeps a raw pointer. It stays good when the unique_ptr is moved, as the object
  // itself stays put, and the destructor joins the thread before the members go. The settings,
  // sink, logger and limits are all set before the thread starts, because it reads them without a
  // lock.
  Listener* self = listener.get();
  Result<JoinableThread> thread =
      start_thread(std::max<std::size_t>(limits.stack_size, 64 * 1024), [self] { self->run(); });
  if (!thread)
    return thread.error();
  listener->thread_ = std::move(*thread);
  return listener;
}

// Only the first call writes. Nothing reads the counter back, so the descriptor stays readable and
// a stop requested before the thread reaches poll() is still noticed.
void Listener::stop() {
  if (stop_requested_.exchange(true, std::memory_order_acq_rel) || wake_fd_ < 0)
    return;
  const uint64_t one = 1;
  // One write cannot overflow the counter; a thread that has already stopped ignores it.
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
}

// The join comes before the closes: the thread still polls `wake_fd_` and closes the listening
// socket itself, and a descriptor closed under it could be reused for something else.
Listener::~Listener() {
  stop();
  thread_.join();
  close_listening_socket();
  if (wake_fd_ >= 0)
    close(wake_fd_);
}

// Exceptions are caught here because one leaving a thread function would end the process.
// `finished_` is set last, with release order, so a thread that reads it as true with acquire
// order also sees the socket closed.
void Listener::run() {
  try {
    serve();
  } catch (const std::exception& e) {
    logger_.error(kLogTarget, std::string("listener stopped: ") + e.what());
  } catch (...) {
    logger_.error(kLogTarget, "listener stopped");
  }
  close_listening_socket();
  finished_.store(true, std::memory_order_release);
}

void Listener::close_listening_socket() {
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    // Both run() and the destructor call this; the -1 keeps the second call from closing a number
    // that may since belong to another file.
    listen_fd_ = -1;
  }
}

void Listener::serve() {
  std::deque<Pending> pending;
  std::vector<pollfd> fds;
  Clock::time_point accept_resumes_at{};  // later than now while accepting is paused
  const Clock::time_point end_of_life = Clock::now() + limits_.lifetime;

  // Closes the connections still waiting on every way out of serve(), exceptions included.
  // Declared after `pending`, it is destroyed first, while the list still exists.
  struct ClosePending {
    std::deque<Pending>& list;
    ~ClosePending() {
      for (const Pending& p : list)
        close(p.fd);
    }
  } close_pending{pending};

  for (;;) {
    auto now = Clock::now();
    if (now >= end_of_life) {
      logger_.debug(kLogTarget, "listener on port " + std::to_string(port_) +
                                    " stopped at the end of its lifetime");
      return;
    }
    while (!pending.empty()) {
      // Deadlines grow with the accept order, so the oldest expire first.
      auto expired = std::find_if(pending.begin(), pending.end(),
                                  [&](const Pending& p) { return p.deadline <= now; });
      if (expired == pending.end())
        break;
      close(expired->fd);
      pending.erase(expired);
    }

    // Rebuilt each round with fixed places: 0 is the wake-up, 1 the listening socket, and 2
    // onwards the connections. While accepting is paused, place 1 holds -1, which poll() skips, so
    // the numbering does not shift.
    fds.clear();
    fds.push_back({wake_fd_, POLLIN, 0});
    const bool accepting = accept_resumes_at <= now;
    fds.push_back({accepting ? listen_fd_ : -1, POLLIN, 0});
    for (const Pending& p : pending)
      fds.push_back({p.fd, POLLIN, 0});

    Clock::time_point wake_at = end_of_life;
    if (!accepting)
      wake_at = std::min(wake_at, accept_resumes_at);
    for (const Pending& p : pending) {
      wake_at = std::min(wake_at, p.deadline);
    }
    // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and a busy loop until
    // the deadline. The cap of 60000 keeps a long lifetime within an int; waking early only starts
    // another round.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake_at - now).count();
    const int timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));

    const int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      logger_.error(kLogTarget, "waiting for connections failed: " + os_error_text(errno));
      accept_resumes_at = Clock::now() + limits_.accept_backoff;
      continue;
    }
    if (fds[0].revents != 0)
      return;  // asked to stop early

    // Serve readable connections in the order they were accepted.
    std::vector<int> readable;
    // The descriptors are copied out first, because serving removes entries from `pending`.
    // Hang-ups and errors count as readable too, so that recv() reports them.
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents != 0)
        readable.push_back(fds[i].fd);
    }
    for (int fd : readable) {
      auto it = std::find_if(pending.begin(), pending.end(),
                             [fd](const Pending& p) { return p.fd == fd; });
      // Taken off the list before serving, so that ClosePending does not close the descriptor a
      // second time when the outcome is stop.
      pending.erase(it);
      const Outcome outcome = serve_connection(fd);
      close(fd);
      if (outcome == Outcome::stop)
        return;
    }

    if (accepting && fds[1].revents != 0) {
      for (int i = 0; i < kAcceptBurst; ++i) {
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
          // A full list gives up its oldest connection for the new one: with a limit of 2 and A
          // and B waiting, C closes A and leaves B and C.
          if (pending.size() >= limits_.max_pending) {
            close(pending.front().fd);
            pending.pop_front();
          }
          pending.push_back({fd, Clock::now() + limits_.read_timeout});
          continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
          break;
        if (accept_error_is_per_connection(error))
          continue;
        // Out of descriptors or memory: the connection stays queued, so retrying at once
        // would spin. Pause accepting and keep serving what is already accepted.
        logger_.debug(kLogTarget, "accepting a connection failed: " + os_error_text(error));
        accept_resumes_at = Clock::now() + limits_.accept_backoff;
        break;
      }
    }
  }
}

// Reads once, so the request head has to arrive complete within kReadLimit bytes; otherwise the
// connection is dropped without an answer. The caller closes `fd` whatever the outcome.
Listener::Outcome Listener::serve_connection(int fd) {
  char buffer[kReadLimit];
  ssize_t n;
  do {
    n = recv(fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    logger_.error(kLogTarget, "Error reading incoming connection: " + os_error_text(errno));
    return Outcome::keep_listening;
  }
  const std::string_view bytes(buffer, static_cast<std::size_t>(n));
  if (bytes.size() >= kStopSignal.size() &&
      std::memcmp(bytes.data(), kStopSignal.data(), kStopSignal.size()) == 0) {
    return Outcome::stop;
  }

  RequestHead head;
  if (parse_request_head(bytes, head) != HeadStatus::complete)
    return Outcome::keep_listening;
  // Compares the whole target, so "/exit?x=1" does not stop the listener.
  if (head.target == "/exit")
    return Outcome::stop;

  if (settings_.redirect_uri) {
    // A browser asks an origin server for "/path?query". Any other form ("@evil.example/cb",
    // "http://evil.example/") would put another host into the reported address.
    if (!is_origin_form(head.target))
      return Outcome::keep_listening;
    std::string answer = "HTTP/1.1 302 Found\r\nLocation: ";
    answer.append(*settings_.redirect_uri);
    answer.append("\r\nContent-Length: 0\r\n\r\n");
    // The answer goes out before the report: if writing fails, nothing is reported and the
    // listener stays up for another attempt.
    if (Status written = write_all(fd, answer); !written) {
      logger_.error(kLogTarget,
                    "Failed to write OAuth redirect response: " + written.error().message);
      return Outcome::keep_listening;
    }
    std::string captured = "http://127.0.0.1:" + std::to_string(port_);
    captured.append(head.target);
    report(captured);
    return Outcome::stop;
  }

  if (const Header* full_url = head.find("Full-Url")) {
    // The page reports its own address, so anything off the listener's origin is no redirect
    // of ours: dropped like an empty capture.
    const std::string captured = utf8::lossy(full_url->value);
    // An address off the origin becomes an empty text, which report() ignores; the listener stops
    // all the same.
    report(is_own_address(captured, port_) ? captured : std::string());
    return Outcome::stop;
  }

  if (path_of(head.target) == "/cb") {
    logger_.warn(kLogTarget,
                 "Client fetched callback path but the request didn't contain the expected "
                 "header.");
  }
  const Header* host = head.find_ignoring_case("Host");
  const CallbackPage page =
      build_callback_page(settings_.response, script_host(host ? host->value : ""), port_);
  if (page.prepended_head) {
    logger_.warn(kLogTarget,
                 "`response` does not contain a body or head element. Prepending a head "
                 "element...");
  }
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: ";
  answer.append(std::to_string(page.html.size()));
  answer.append("\r\n\r\n");
  answer.append(page.html);
  // A failed write is only logged, since the outcome is the same: the listener stays up for the
  // request in which the page reports its address.
  if (Status written = write_all(fd, answer); !written) {
    logger_.error(kLogTarget,
                  "Failed to write OAuth callback response: " + written.error().message);
  }
  return Outcome::keep_listening;
}

// Emits one event for a non-empty capture: the address exactly as captured if it parses, otherwise
// the parser's message under the invalid-address event. It runs on the listener's thread, and so
// does the sink; a sink failure is logged and not retried.
void Listener::report(const std::string& captured) {
  if (captured.empty())
    return;
  Result<url::Url> parsed = url::Url::parse(captured);
  if (parsed) {
    if (Status sent = sink_(kUrlEvent, Json(captured)); !sent) {
      logger_.error(kLogTarget, "Error emitting oauth://url event: " + sent.error().message);
    }
  } else {
    if (Status sent = sink_(kInvalidUrlEvent, Json(parsed.error().message)); !sent) {
      logger_.error(kLogTarget,
                    "Error emitting oauth://invalid-url event: " + sent.error().message);
    }
  }
}

}  // namespace platform::services::oauth
