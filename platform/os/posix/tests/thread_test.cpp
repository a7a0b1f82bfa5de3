/*
 * Checks that a thread from start_thread gets at least the stack it asked for and is joined when
 * its handle goes, and that a refused size comes back as an error.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "platform/os/thread.h"

namespace platform::os {
namespace {

TEST(Thread, RunsWithTheRequestedStackAndJoins) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  std::size_t seen = 0;
  std::atomic<bool> ran{false};
  {
    auto thread = start_thread(kStack, [&] {
      pthread_attr_t attr;
      pthread_getattr_np(pthread_self(), &attr);
      pthread_attr_getstacksize(&attr, &seen);
      pthread_attr_destroy(&attr);
      ran = true;
    });
    ASSERT_TRUE(thread.ok()) << thread.error().message;
  }  // joined here
  EXPECT_TRUE(ran);
  // At least, not exactly: the system may round the size up.
  EXPECT_GE(seen, kStack);
}

TEST(Thread, ReportsTheSystemsErrorForAnImpossibleStack) {
  // Smaller than PTHREAD_STACK_MIN: the system refuses it.
  auto thread = start_thread(1, [] {});
  ASSERT_FALSE(thread.ok());
  EXPECT_NE(thread.error().message.find("os error"), std::string::npos);
}

}  // namespace
}  // namespace platform::os
