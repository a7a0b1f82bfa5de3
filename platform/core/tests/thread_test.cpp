#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <atomic>

#include "platform/core/thread.h"

namespace platform {
namespace {

// The calling thread's stack, as the system gave it.
std::size_t current_stack_size() {
#ifdef _WIN32
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<std::size_t>(high - low);
#else
  std::size_t size = 0;
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
#endif
}

TEST(Thread, RunsWithTheRequestedStackAndJoins) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  std::size_t seen = 0;
  std::atomic<bool> ran{false};
  {
    auto thread = start_thread(kStack, [&] {
      seen = current_stack_size();
      ran = true;
    });
    ASSERT_TRUE(thread.ok()) << thread.error().message;
  }  // joined here
  EXPECT_TRUE(ran);
  EXPECT_GE(seen, kStack);
}

#ifndef _WIN32
// Through winpthreads every size is taken (rounded up to the system's least), so on Windows
// there is no impossible stack to ask for until threads are made with CreateThread there.
TEST(Thread, ReportsTheSystemsErrorForAnImpossibleStack) {
  // Smaller than PTHREAD_STACK_MIN: the system refuses it.
  auto thread = start_thread(1, [] {});
  ASSERT_FALSE(thread.ok());
  EXPECT_NE(thread.error().message.find("os error"), std::string::npos);
}
#endif

}  // namespace
}  // namespace platform
