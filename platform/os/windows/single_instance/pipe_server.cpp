#include "platform/os/windows/single_instance/pipe_server.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/os/common/hand_overs.h"
#include "platform/os/windows/single_instance/pipe_io.h"

namespace platform::os {

namespace {

// A client that says nothing is let go after this.
constexpr std::chrono::seconds kRequestWait{5};
// How long a request waits for the main thread to act on it (it may still be setting up).
constexpr std::chrono::seconds kActWait{30};
// How long the answer waits to be read before the connection is dropped.
constexpr std::chrono::seconds kAnswerWait{2};

constexpr UINT kArrived = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"PlatformInstanceServer";

// What the serving thread hands to the main thread.
struct Arrival {
  bool hand_over;    // else a diagnostic
  std::string text;  // the action ("" to bring the application forward), or the diagnostic
  std::uint64_t serial = 0;
};

class PipeServer final : public InstanceServer {
 public:
  PipeServer(HANDLE mutex, HANDLE pipe, UserSid user, std::vector<std::string> actions)
      : mutex_(mutex), pipe_(pipe), user_(std::move(user)), actions_(std::move(actions)) {}

  Status start() {
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop_ == nullptr)
      return make_error("cannot make an event: os error " + std::to_string(GetLastError()));
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &PipeServer::window_proc;
    window_class.hInstance = module;
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return make_error("cannot make the instance window class: os error " +
                        std::to_string(GetLastError()));
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module,
                              nullptr);
    if (window_ == nullptr)
      return make_error("cannot make the instance window: os error " +
                        std::to_string(GetLastError()));
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    thread_ = std::thread([this] { serve(); });
    return ok_status();
  }

  ~PipeServer() override {
    if (window_ != nullptr)
      DestroyWindow(window_);  // and with it any notice still queued for it
    {
      std::lock_guard lock(mutex_state_);
      stopping_ = true;
    }
    acted_.notify_all();
    if (stop_ != nullptr)
      SetEvent(stop_);
    if (thread_.joinable())
      thread_.join();
    CloseHandle(pipe_);  // before the mutex goes, so that the next first can make the pipe
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    if (stop_ != nullptr)
      CloseHandle(stop_);
  }

  void on_hand_over(HandOverHandler handler) override {
    hand_overs_.set_handler(std::move(handler));
  }
  void on_diagnostic(DiagnosticHandler handler) override {
    hand_overs_.set_diagnostics(std::move(handler));
  }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<PipeServer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == kArrived) {
      self->deliver();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // Main thread.
  void deliver() {
    std::deque<Arrival> arrivals;
    {
      std::lock_guard lock(mutex_state_);
      arrivals.swap(arrivals_);
    }
    std::uint64_t last = 0;
    for (const Arrival& arrival : arrivals) {
      if (arrival.hand_over)
        hand_overs_.arrived(arrival.text);
      else
        hand_overs_.diagnostic(arrival.text);
      last = std::max(last, arrival.serial);
    }
    {
      std::lock_guard lock(mutex_state_);
      acted_serial_ = std::max(acted_serial_, last);
    }
    acted_.notify_all();
  }

  // Serving thread: hands `arrival` to the main thread; with `wait`, until it has acted on it.
  bool hand_to_main(Arrival arrival, bool wait) {
    std::unique_lock lock(mutex_state_);
    arrival.serial = ++next_serial_;
    const std::uint64_t serial = arrival.serial;
    arrivals_.push_back(std::move(arrival));
    lock.unlock();
    if (!PostMessageW(window_, kArrived, 0, 0))
      return false;
    if (!wait)
      return true;
    lock.lock();
    return acted_.wait_for(lock, kActWait, [&] { return stopping_ || acted_serial_ >= serial; }) &&
           !stopping_;
  }

  // One connection: the request, who sent it, the answer.
  void answer(PipeOperation& io) {
    std::string line;
    if (io.read_line(line, kLongestRequest, kRequestWait) != PipeIo::done)
      return;
    // The system says who connected (once something was read), whatever the request claims.
    if (!pipe_client_is(pipe_, user_)) {
      hand_to_main({false, "refused a request on the instance pipe from another user"}, false);
      return;
    }
    std::optional<std::string> action = read_request(line, actions_);
    if (!action) {
      hand_to_main(
          {false, "refused a request on the instance pipe: \"" + shown_request(line) + "\""},
          false);
      io.write(kRefusal, kAnswerWait);
    } else if (hand_to_main({true, *action}, true)) {
      io.write(kAnswer, kAnswerWait);
    } else {
      return;  // ending, or the main thread does not act: the client finds no answer
    }
    // Dropping the connection would discard an answer not read yet.
    io.drain(kAnswerWait);
  }

  void serve() {
    for (;;) {
      PipeOperation io(pipe_, stop_);
      PipeIo connected = io.accept();
      if (connected == PipeIo::stopped)
        return;
      if (connected == PipeIo::done)
        answer(io);
      DisconnectNamedPipe(pipe_);
      if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0)
        return;
    }
  }

  HANDLE mutex_;
  HANDLE pipe_;
  UserSid user_;
  std::vector<std::string> actions_;
  HANDLE stop_ = nullptr;
  HWND window_ = nullptr;
  std::thread thread_;
  HandOvers hand_overs_;  // main thread only

  std::mutex mutex_state_;  // guards what follows
  std::condition_variable acted_;
  std::deque<Arrival> arrivals_;
  std::uint64_t next_serial_ = 0;
  std::uint64_t acted_serial_ = 0;
  bool stopping_ = false;
};

}  // namespace

Result<std::unique_ptr<InstanceServer>> serve_instance(HANDLE mutex, HANDLE pipe, UserSid user,
                                                       std::vector<std::string> actions) {
  auto server = std::make_unique<PipeServer>(mutex, pipe, std::move(user), std::move(actions));
  if (Status started = server->start(); !started)
    return started.error();
  return std::unique_ptr<InstanceServer>(std::move(server));
}

}  // namespace platform::os
