/*
 * Pins down the timing of two independent helpers: the growing waits of RetrySchedule and the
 * sliding window of RestartBudget. Nothing here sleeps or reads a clock, because the schedule only
 * returns durations and the budget is given the moment as an argument.
 */
#include <gtest/gtest.h>

#include "platform/core/webview/restart_budget.h"
#include "platform/core/webview/retry_schedule.h"

namespace platform::webview {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(RetrySchedule, DoublesFromThirtySecondsUpToFiveMinutesAndStartsOverOnReset) {
  RetrySchedule schedule(seconds(30), minutes(5));
  const milliseconds expected[] = {seconds(30),  seconds(60),  seconds(120), seconds(240),
                                   seconds(300), seconds(300), seconds(300)};
  for (milliseconds wait : expected)
    EXPECT_EQ(schedule.next(), wait);
  schedule.reset();
  EXPECT_EQ(schedule.next(), seconds(30));
  EXPECT_EQ(schedule.next(), seconds(60));
}

TEST(RetrySchedule, StaysBoundedForAnyStart) {
  RetrySchedule zero(milliseconds(0), milliseconds(0));
  EXPECT_EQ(zero.next(), milliseconds(1));  // never a busy loop
  // A first wait above the limit is kept, not cut down to it.
  RetrySchedule longer_first(minutes(10), minutes(5));
  EXPECT_EQ(longer_first.next(), minutes(10));
  EXPECT_EQ(longer_first.next(), minutes(10));
  // Doubling from 1 ms passes five minutes at the 19th step (524288 ms), and 200 unchecked
  // doublings would overflow a 64-bit count.
  RetrySchedule many(milliseconds(1), minutes(5));
  for (int i = 0; i < 200; ++i)
    EXPECT_LE(many.next(), minutes(5));
}

TEST(RestartBudget, ThreeReloadsInFiveMinutesThenNoneUntilTheOldestLeavesTheWindow) {
  RestartBudget budget(3, minutes(5));
  auto t0 = RestartBudget::Clock::time_point{} + minutes(60);
  EXPECT_TRUE(budget.take(t0));
  EXPECT_TRUE(budget.take(t0 + seconds(1)));
  EXPECT_TRUE(budget.take(t0 + seconds(2)));
  EXPECT_FALSE(budget.take(t0 + seconds(3)));  // the fourth end in a row
  EXPECT_FALSE(budget.take(t0 + minutes(5) - milliseconds(1)));
  EXPECT_TRUE(budget.take(t0 + minutes(5)));  // the first reload has left the window
  // The reloads at 1 s, 2 s and 5 min fill the window again. Refused calls do not count, or the
  // one at 3 s would have blocked the reload at 5 min.
  EXPECT_FALSE(budget.take(t0 + minutes(5) + milliseconds(500)));
  EXPECT_TRUE(budget.take(t0 + minutes(20)));
}

}  // namespace
}  // namespace platform::webview
