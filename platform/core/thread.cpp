/*
 * Runs a function on a pthread with a chosen stack size and ties the thread to an object that
 * joins it. The function travels through the heap to thread_main, which takes ownership of it. The
 * joinable flag moves with the handle, so a moved-from object joins nothing.
 */
#include "platform/core/thread.h"

#include <cstring>
#include <utility>

namespace platform {

namespace {
void* thread_main(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}
}  // namespace

JoinableThread::JoinableThread(JoinableThread&& other) noexcept
    : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}

JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
  if (this != &other) {
    // Joined before the handle is overwritten, as it could not be joined afterwards; the
    // assignment may block here.
    join();
    handle_ = other.handle_;
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

JoinableThread::~JoinableThread() {
  join();
}

void JoinableThread::join() {
  if (joinable_) {
    pthread_join(handle_, nullptr);
    joinable_ = false;
  }
}

Result<JoinableThread> start_thread(std::size_t stack_size, std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0)
    return make_error(std::strerror(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  JoinableThread thread;
  if (rc == 0) {
    auto* heap_body = new std::function<void()>(std::move(body));
    rc = pthread_create(&thread.handle_, &attr, thread_main, heap_body);
    // On failure thread_main never runs, so the function is still owned here.
    if (rc != 0)
      delete heap_body;
  }
  pthread_attr_destroy(&attr);
  if (rc != 0)
    return make_error(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
  thread.joinable_ = true;
  return thread;
}

}  // namespace platform
