/*
 * Starts a POSIX thread with a chosen stack size and returns an owner whose deleter joins it, so
 * letting go of the owner waits for the body to end.
 */
#include "platform/os/thread.h"

#include <pthread.h>

#include <cstring>
#include <string>
#include <utility>

namespace platform::os {

struct JoinableThread::Native {
  pthread_t handle;
};

namespace {
void* thread_main(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}
}  // namespace

void JoinableThread::Joiner::operator()(Native* native) const noexcept {
  pthread_join(native->handle, nullptr);
  delete native;
}

Result<JoinableThread> start_thread(std::size_t stack_size, std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0)
    return make_error(std::strerror(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  auto native = std::make_unique<JoinableThread::Native>();
  if (rc == 0) {
    // The body must outlive this call, so it moves to the heap; thread_main frees it, or the line
    // below when no thread started.
    auto* heap_body = new std::function<void()>(std::move(body));
    rc = pthread_create(&native->handle, &attr, thread_main, heap_body);
    if (rc != 0)
      delete heap_body;
  }
  pthread_attr_destroy(&attr);
  // A 1-byte stack gives EINVAL: "Invalid argument (os error 22)".
  if (rc != 0)
    return make_error(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
  JoinableThread thread;
  thread.native_.reset(native.release());
  return thread;
}

}  // namespace platform::os
