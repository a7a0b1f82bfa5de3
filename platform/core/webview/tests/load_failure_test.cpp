/*
 * Checks, over a list of Unreachable kinds, how a failure is reported with and without a network
 * and that a reason text exists for it.
 */
#include "platform/core/webview/load_failure.h"

#include <gtest/gtest.h>

namespace platform::webview {
namespace {

// Listed by hand: a kind added to the enumeration is tested here only once it is added to this
// list too.
constexpr Unreachable kKinds[] = {
    Unreachable::offline,   Unreachable::name_unknown, Unreachable::refused, Unreachable::reset,
    Unreachable::timed_out, Unreachable::no_route,     Unreachable::tls,     Unreachable::other};

TEST(LoadFailure, WithoutANetworkEveryFailureIsTheNetworkButACertificateStaysOne) {
  for (Unreachable kind : kKinds) {
    EXPECT_EQ(as_seen_with_network(kind, true), kind);
    EXPECT_EQ(as_seen_with_network(kind, false),
              kind == Unreachable::tls ? Unreachable::tls : Unreachable::offline);
  }
}

TEST(LoadFailure, EveryKindHasAReason) {
  for (Unreachable kind : kKinds)
    EXPECT_FALSE(reason_text(kind).empty());
  EXPECT_EQ(reason_text(Unreachable::refused), "the connection was refused");
}

}  // namespace
}  // namespace platform::webview
