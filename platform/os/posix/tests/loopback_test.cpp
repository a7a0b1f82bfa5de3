// The loopback listener as the sign-in listener uses it, against real client sockets: binding,
// accepting, waiting on many connections at once, the wake-up from another thread, and the
// system's own error texts.

#include "platform/os/loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace platform::os {
namespace {

using std::chrono::milliseconds;

// A blocking client socket connected to 127.0.0.1:port; -1 when refused.
int connect_to(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits (generously) until `done` says the listener is ready as wanted.
template <typename Done>
LoopbackListener::Ready wait_until(LoopbackListener& listener, bool accepting,
                                   std::span<LoopbackConnection* const> connections, Done done) {
  for (int i = 0; i < 100; ++i) {
    auto ready = listener.wait(accepting, connections, milliseconds(100));
    EXPECT_TRUE(ready) << ready.error().message;
    if (ready && done(*ready))
      return *ready;
  }
  ADD_FAILURE() << "never ready";
  return {};
}

TEST(Loopback, AcceptsReadsAndAnswersConnectionsInTheOrderTheyCame) {
  auto listener = LoopbackListener::open(0);
  ASSERT_TRUE(listener) << listener.error().message;
  LoopbackListener& server = **listener;
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(server.accept().result, LoopbackListener::Accepted::none);

  const int first = connect_to(server.port()), second = connect_to(server.port());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  std::vector<LoopbackConnection> accepted;
  while (accepted.size() < 2) {
    wait_until(server, true, {}, [](const auto& ready) { return ready.acceptable; });
    auto taken = server.accept();
    if (taken.result == LoopbackListener::Accepted::connection)
      accepted.push_back(std::move(*taken.connection));
  }
  // Only the second has sent something: only it is readable.
  ASSERT_EQ(::write(second, "GET /", 5), 5);
  std::vector<LoopbackConnection*> both{&accepted[0], &accepted[1]};
  auto ready = wait_until(server, false, both, [](const auto& r) { return !r.readable.empty(); });
  EXPECT_EQ(ready.readable, std::vector<std::size_t>{1});
  EXPECT_FALSE(ready.acceptable);
  char buffer[16];
  auto got = accepted[1].read_some(buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string_view(buffer, *got), "GET /");
  ASSERT_TRUE(accepted[1].write_all("HTTP/1.1 200 OK\r\n\r\n", milliseconds(1000)));
  char answer[32] = {};
  EXPECT_EQ(::read(second, answer, sizeof answer), 19);

  // A peer that closes is readable, and reads as nothing.
  ::close(first);
  ready = wait_until(server, false, both, [](const auto& r) { return !r.readable.empty(); });
  EXPECT_EQ(ready.readable, std::vector<std::size_t>{0});
  got = accepted[0].read_some(buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0u);
  ::close(second);
}

TEST(Loopback, AWakeUpFromAnotherThreadEndsTheWait) {
  auto listener = LoopbackListener::open(0);
  ASSERT_TRUE(listener);
  std::thread waker([&] { (*listener)->wake(); });
  auto ready = wait_until(**listener, true, {}, [](const auto& r) { return r.woken; });
  EXPECT_TRUE(ready.woken);
  waker.join();
}

TEST(Loopback, ATakenPortIsRefusedAndAClosedOneIsFreeAtOnce) {
  auto first = LoopbackListener::open(0);
  ASSERT_TRUE(first);
  const uint16_t port = (*first)->port();
  auto again = LoopbackListener::open(port);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "Address already in use (os error 98)");

  // Closed while an accepted connection lingers: the port can be taken again.
  const int client = connect_to(port);
  ASSERT_GE(client, 0);
  wait_until(**first, true, {}, [](const auto& r) { return r.acceptable; });
  auto taken = (*first)->accept();
  ASSERT_EQ(taken.result, LoopbackListener::Accepted::connection);
  taken.connection.reset();
  ::close(client);
  (*first)->close();
  EXPECT_EQ(connect_to(port), -1);
  auto later = LoopbackListener::open(port);
  EXPECT_TRUE(later) << later.error().message;
  EXPECT_EQ(refused_connection_error(), "Connection refused (os error 111)");
}

}  // namespace
}  // namespace platform::os
