/*
 * Runs a small loopback HTTP server on its own thread to catch the address a sign-in redirects to.
 * start opens the socket and launches run, whose serve loop accepts connections, waits for them to
 * become readable and hands them to serve_connection. With a redirect_uri set, the address is
 * built from the request target; otherwise a page is served first, and a later request carries the
 * address in a Full-Url header. The loop ends after a capture, a stop signal, a wake-up from stop
 * or the end of its lifetime.
 */
#include "platform/plugins/oauth/listener.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>

#include "platform/base/utf8.h"
#include "platform/plugins/oauth/capture.h"
#include "platform/plugins/oauth/http_head.h"
#include "platform/plugins/oauth/page.h"
#include "platform/url/url.h"

namespace platform::plugins::oauth {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWriteTimeout = std::chrono::seconds(5);
// Connections taken from the queue per wake-up, so that serving is not starved by a flood.
constexpr int kAcceptBurst = 64;

// "/cb?code=1" gives "/cb". Without a '?' find returns npos, which min brings down to the whole
// length.
std::string_view path_of(std::string_view target) {
  return target.substr(0, std::min(target.find('?'), target.size()));
}

}  // namespace

// Missing and null fields keep their defaults, unknown fields are ignored, and the first bad value
// ends the parse with an error.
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
      // Negative numbers and fractions fail the first test. The range is checked before the cast,
      // which would turn 65536 into 0.
      if (!port.is_number_unsigned() || port.get<uint64_t>() > 65535) {
        return make_error(std::string(kPortsError));
      }
      ports.push_back(static_cast<uint16_t>(port.get<uint64_t>()));
    }
    // An empty list is kept as it is: start reports it as an error, while a missing list means a
    // port chosen by the system.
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
    // The length is given because the set itself holds a NUL, which would otherwise end the
    // literal after CR LF.
    if (uri.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return make_error(
          "`config.redirect_uri` must not contain CR, LF or NUL: it is sent as the Location "
          "header");
    }
    settings.redirect_uri = std::move(uri);
  }
  return settings;
}

// An accepted connection that has not been read yet, and the time at which it is dropped unread.
struct Listener::Pending {
  os::LoopbackConnection connection;
  Clock::time_point deadline;
};

Result<std::unique_ptr<Listener>> Listener::start(ListenerSettings settings, EventSink sink,
                                                  Logger logger, ListenerLimits limits) {
  std::unique_ptr<os::LoopbackListener> socket;
  if (settings.ports) {
    if (settings.ports->empty())
      return make_error("could not resolve to any addresses");
    std::string last_error;
    // Ports are tried in the given order and the first that opens wins. If none does, the error of
    // the last one is returned.
    for (uint16_t port : *settings.ports) {
      auto bound = os::LoopbackListener::open(port);
      if (bound) {
        socket = std::move(*bound);
        break;
      }
      last_error = bound.error().message;
    }
    if (!socket)
      return make_error(std::move(last_error));
  } else {
    auto bound = os::LoopbackListener::open(0);
    if (!bound)
      return bound.error();
    socket = std::move(*bound);
  }

  std::unique_ptr<Listener> listener(new Listener());
  // Asked of the socket, since the requested port may have been 0.
  listener->port_ = socket->port();
  listener->socket_ = std::move(socket);
  listener->settings_ = std::move(settings);
  listener->sink_ = std::move(sink);
  listener->logger_ = std::move(logger);
  listener->limits_ = limits;

  // The thread uses this plain pointer, so the fields above must be set before it starts. The heap
  // object keeps its address when the unique_ptr is returned, and the destructor joins the thread
  // before the fields go.
  Listener* self = listener.get();
  Result<os::JoinableThread> thread = os::start_thread(
      std::max<std::size_t>(limits.stack_size, 64 * 1024), [self] { self->run(); });
  if (!thread)
    return thread.error();
  listener->thread_ = std::move(*thread);
  return listener;
}

void Listener::stop() {
  // The exchange lets just the first caller wake the socket; repeated calls do nothing.
  if (stop_requested_.exchange(true, std::memory_order_acq_rel) || !socket_)
    return;
  socket_->wake();
}

// The order matters: the thread uses the socket until it ends, so it is woken and joined before
// the socket is destroyed.
Listener::~Listener() {
  stop();
  thread_.join();
  socket_.reset();
}

// Exceptions stop here, because one leaving the thread's function would end the whole process. The
// socket is closed and finished_ set whichever way serve ends.
void Listener::run() {
  try {
    serve();
  } catch (const std::exception& e) {
    logger_.error(kLogTarget, std::string("listener stopped: ") + e.what());
  } catch (...) {
    logger_.error(kLogTarget, "listener stopped");
  }
  socket_->close();
  finished_.store(true, std::memory_order_release);
}

// One thread does all the work. Each round drops expired connections, sleeps until the next
// deadline or event, serves what is readable and then accepts new connections.
void Listener::serve() {
  std::deque<Pending> pending;
  std::vector<os::LoopbackConnection*> waiting;
  Clock::time_point accept_resumes_at{};  // later than now while accepting is paused
  const Clock::time_point end_of_life = Clock::now() + limits_.lifetime;

  for (;;) {
    auto now = Clock::now();
    if (now >= end_of_life) {
      logger_.debug(kLogTarget, "listener on port " + std::to_string(port_) +
                                    " stopped at the end of its lifetime");
      return;
    }
    // Deadlines grow with the accept order, so the oldest expire first.
    while (!pending.empty() && pending.front().deadline <= now)
      pending.pop_front();

    const bool accepting = accept_resumes_at <= now;
    waiting.clear();
    // Entry i here is pending[i], and the indexes that wait returns are used on `pending`, so the
    // queue must not change in between.
    for (Pending& p : pending)
      waiting.push_back(&p.connection);

    // The earliest of all the reasons to wake: with 60 s of life left and a connection expiring in
    // 2 s, the wait is 2000 ms.
    Clock::time_point wake_at = end_of_life;
    if (!accepting)
      wake_at = std::min(wake_at, accept_resumes_at);
    for (const Pending& p : pending) {
      wake_at = std::min(wake_at, p.deadline);
    }
    // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the deadline passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake_at - now);

    auto ready = socket_->wait(accepting, waiting, left);
    if (!ready) {
      logger_.error(kLogTarget, "waiting for connections failed: " + ready.error().message);
      accept_resumes_at = Clock::now() + limits_.accept_backoff;
      continue;
    }
    if (ready->woken)
      return;  // asked to stop early

    // Serve readable connections in the order they were accepted.
    std::vector<os::LoopbackConnection> readable;
    // Taken from the back so that erasing does not shift the indexes still to come, which relies
    // on them being in ascending order. For 0 and 2, pending[2] moves out first, and inserting at
    // the front restores the order 0, 2.
    for (auto i = ready->readable.rbegin(); i != ready->readable.rend(); ++i) {
      readable.insert(readable.begin(), std::move(pending[*i].connection));
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(*i));
    }
    for (os::LoopbackConnection& connection : readable) {
      if (serve_connection(connection) == Outcome::stop)
        return;
    }

    if (accepting && ready->acceptable) {
      for (int i = 0; i < kAcceptBurst; ++i) {
        os::LoopbackListener::Accept accepted = socket_->accept();
        if (accepted.result == os::LoopbackListener::Accepted::connection) {
          // A full queue gives up its oldest connection, so idle ones cannot keep new ones out.
          if (pending.size() >= limits_.max_pending)
            pending.pop_front();
          pending.push_back({std::move(*accepted.connection), Clock::now() + limits_.read_timeout});
          continue;
        }
        if (accepted.result == os::LoopbackListener::Accepted::none)
          break;
        if (accepted.result == os::LoopbackListener::Accepted::lost)
          continue;
        // Out of descriptors or memory: the connection stays queued, so retrying at once
        // would spin. Pause accepting and keep serving what is already accepted.
        logger_.debug(kLogTarget, "accepting a connection failed: " + accepted.error);
        accept_resumes_at = Clock::now() + limits_.accept_backoff;
        break;
      }
    }
  }
}

// Returns stop for the stop signal, for "/exit" and once a capture has been handled; other
// requests, and failures to read or write, leave the listener running.
Listener::Outcome Listener::serve_connection(os::LoopbackConnection& connection) {
  char buffer[kReadLimit];
  // The connection is read once. A head that arrives in several pieces parses as incomplete and
  // gets no answer.
  auto n = connection.read_some(buffer);
  if (!n) {
    logger_.error(kLogTarget, "Error reading incoming connection: " + n.error().message);
    return Outcome::keep_listening;
  }
  const std::string_view bytes(buffer, *n);
  // Compares only the start of the raw bytes, before they are parsed as HTTP. The size test keeps
  // memcmp within what was received.
  if (bytes.size() >= kStopSignal.size() &&
      std::memcmp(bytes.data(), kStopSignal.data(), kStopSignal.size()) == 0) {
    return Outcome::stop;
  }

  RequestHead head;
  if (parse_request_head(bytes, head) != HeadStatus::complete)
    return Outcome::keep_listening;
  // The whole target must match, so "/exit?x" is not a stop request.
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
    // The answer goes out before the report: if the write fails, nothing is reported and the
    // listener waits for another try.
    if (Status written = connection.write_all(answer, kWriteTimeout); !written) {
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
    // An address that is refused becomes an empty text, which report ignores, yet the listener
    // stops either way.
    report(is_own_address(captured, port_) ? captured : std::string());
    return Outcome::stop;
  }

  // Only a warning: the page is still sent below.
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
  // The size is in bytes, as Content-Length requires, not in characters.
  answer.append(std::to_string(page.html.size()));
  answer.append("\r\n\r\n");
  answer.append(page.html);
  if (Status written = connection.write_all(answer, kWriteTimeout); !written) {
    logger_.error(kLogTarget,
                  "Failed to write OAuth callback response: " + written.error().message);
  }
  return Outcome::keep_listening;
}

// Sends the address itself when it parses as a URL, or else the parser's message under the
// invalid-URL event. If the sink fails, the failure is logged and the event is not sent again.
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

}  // namespace platform::plugins::oauth
