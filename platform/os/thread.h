#pragma once
// Threads with an explicit stack size, which std::thread cannot set. Part of the seam to the
// operating system: the implementation is per system (platform/os/posix: pthreads).

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/base/result.h"

namespace platform::os {

class JoinableThread {
 public:
  JoinableThread() = default;
  JoinableThread(JoinableThread&& other) noexcept = default;
  JoinableThread& operator=(JoinableThread&& other) noexcept = default;  // joins the one it held
  JoinableThread(const JoinableThread&) = delete;
  JoinableThread& operator=(const JoinableThread&) = delete;
  ~JoinableThread() = default;  // joins

  void join() { native_.reset(); }

  struct Native;  // the system's handle, defined by the implementation
  // Waits for the thread to end and lets its handle go: the one step each system writes.
  struct Joiner {
    void operator()(Native* native) const noexcept;
  };

 private:
  friend Result<JoinableThread> start_thread(std::size_t, std::function<void()>);
  std::unique_ptr<Native, Joiner> native_;
};

// Starts `body` on a new thread whose stack is `stack_size` bytes. The error text is the
// system's, with its number: "<text> (os error N)".
Result<JoinableThread> start_thread(std::size_t stack_size, std::function<void()> body);

// How a caller starts threads; tests hand in one that fails.
using ThreadStarter = std::function<Result<JoinableThread>(std::size_t, std::function<void()>)>;

}  // namespace platform::os
