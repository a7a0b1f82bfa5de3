#pragma once
// Threads with an explicit stack size. std::thread cannot set one, so this goes through pthreads.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/base/result.h"

namespace platform {

class JoinableThread {
 public:
  JoinableThread() = default;
  JoinableThread(JoinableThread&& other) noexcept;
  JoinableThread& operator=(JoinableThread&& other) noexcept;
  JoinableThread(const JoinableThread&) = delete;
  JoinableThread& operator=(const JoinableThread&) = delete;
  ~JoinableThread();  // joins

  void join();

 private:
  friend Result<JoinableThread> start_thread(std::size_t, std::function<void()>);
  pthread_t handle_{};
  bool joinable_ = false;
};

// Starts `body` on a new thread whose stack is `stack_size` bytes. The error text is the system's.
Result<JoinableThread> start_thread(std::size_t stack_size, std::function<void()> body);

// How a caller starts threads; tests hand in one that fails.
using ThreadStarter = std::function<Result<JoinableThread>(std::size_t, std::function<void()>)>;

}  // namespace platform
