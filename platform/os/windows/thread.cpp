/*
 * Starts a thread with a chosen stack size and provides the wait for its end. The body travels as
 * a heap object: start_thread allocates it, thread_main takes it over and frees it after the run,
 * and start_thread frees it itself if no thread came to be.
 */
#include "platform/os/thread.h"

#include <process.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

namespace platform::os {

struct JoinableThread::Native {
  HANDLE handle;
};

namespace {
unsigned __stdcall thread_main(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return 0;
}
}  // namespace

void JoinableThread::Joiner::operator()(Native* native) const noexcept {
  // Waits without limit, so a body that does not end blocks the caller forever.
  WaitForSingleObject(native->handle, INFINITE);
  CloseHandle(native->handle);
  delete native;
}

Result<JoinableThread> start_thread(std::size_t stack_size, std::function<void()> body) {
  // The size is passed on as an unsigned int; a larger value would be silently cut.
  if (stack_size > UINT_MAX)
    return make_error(std::string(std::strerror(EINVAL)) + " (os error " + std::to_string(EINVAL) +
                      ")");
  auto* heap_body = new std::function<void()>(std::move(body));
  // The stack size is what the thread may grow to (reserved), not what it starts with.
  const uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_size), thread_main,
                                          heap_body, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    // Saved first, because the delete may change errno.
    const int error = errno;
    delete heap_body;
    return make_error(std::string(std::strerror(error)) + " (os error " + std::to_string(error) +
                      ")");
  }
  JoinableThread thread;
  thread.native_.reset(new JoinableThread::Native{reinterpret_cast<HANDLE>(handle)});
  return thread;
}

}  // namespace platform::os
