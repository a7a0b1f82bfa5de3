#pragma once
// The loopback sign-in listener: a one-shot HTTP listener on 127.0.0.1 that captures the address
// the browser was sent back to and reports it as an event.
//
// Each listener owns its socket and a thread of its own. The thread serves one connection at a
// time, reads each connection once (at most kReadLimit bytes) and stops after the first captured
// address, the stop signal, a request for /exit, a stop() or the end of its lifetime; it sends at
// most one event.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/log.h"
#include "platform/os/loopback.h"
#include "platform/os/thread.h"

namespace platform::plugins::oauth {

inline constexpr std::string_view kLogTarget = "oauth";
inline constexpr std::size_t kReadLimit = 4048;
// What cancel sends: ESC NUL EOT CAN. Control bytes cannot begin an HTTP request.
inline constexpr std::array<char, 4> kStopSignal = {'\x1b', '\x00', '\x04', '\x18'};

inline constexpr std::string_view kUrlEvent = "oauth://url";
inline constexpr std::string_view kInvalidUrlEvent = "oauth://invalid-url";

// The start command's `config`; every member is optional.
struct ListenerSettings {
  std::optional<std::vector<uint16_t>> ports;  // tried in order; none: the system picks one
  std::optional<std::string> response;         // page text shown after the redirect
  std::optional<std::string> redirect_uri;     // where the browser is sent on at once
};

// Reads the start command's `config` (absent or null: all defaults). Refuses members of the
// wrong type, and a `redirect_uri` with CR, LF or NUL, which would split the answer's head.
Result<ListenerSettings> parse_settings(const Json& config);

// How the thread guards itself against clients; not settable by the page.
struct ListenerLimits {
  // A connection that has sent nothing by then is closed. Other connections are served in the
  // meantime, so a silent client never holds the listener.
  std::chrono::milliseconds read_timeout{10000};
  // Connections accepted but not yet readable; past this the oldest is dropped.
  std::size_t max_pending = 64;
  // After an accept error that retrying at once cannot cure (no descriptors, no memory).
  std::chrono::milliseconds accept_backoff{100};
  std::size_t stack_size = 256 * 1024;
  // A listener stops without an event this long after it started: long enough for any
  // sign-in, and a page that forgets its listeners does not keep ports and threads forever.
  std::chrono::milliseconds lifetime{std::chrono::minutes(30)};
};

// Where the report goes; called on the listener's thread.
using EventSink = std::function<Status(std::string_view event, const Json& payload)>;

class Listener {
 public:
  // Binds (see ListenerSettings::ports), then starts the thread. The errors are the ones of
  // binding ("could not resolve to any addresses" for an empty port list) or of the thread.
  static Result<std::unique_ptr<Listener>> start(ListenerSettings settings, EventSink sink,
                                                 Logger logger, ListenerLimits limits = {});

  // Stops the thread without an event if it still runs, and waits for it.
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Thread-safe and non-blocking: asks the thread to stop without an event. The port is free
  // once finished() is true.
  void stop();

  uint16_t port() const { return port_; }
  bool stop_requested() const { return stop_requested_.load(std::memory_order_acquire); }
  // True once the thread has stopped serving and closed its socket.
  bool finished() const { return finished_.load(std::memory_order_acquire); }

 private:
  struct Pending;
  enum class Outcome { keep_listening, stop };

  Listener() = default;
  void run();
  void serve();
  Outcome serve_connection(os::LoopbackConnection& connection);
  void report(const std::string& captured);

  ListenerSettings settings_;
  EventSink sink_;
  Logger logger_;
  ListenerLimits limits_;
  uint16_t port_ = 0;
  std::unique_ptr<os::LoopbackListener> socket_;  // woken by stop() to end the thread early
  os::JoinableThread thread_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> stop_requested_{false};
};

}  // namespace platform::plugins::oauth
