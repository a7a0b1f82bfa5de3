// The loopback listener as the sign-in listener uses it, against real client sockets: binding,
// accepting, waiting on many connections at once, the wake-up from another thread, and the
// system's own error texts.

#include "platform/os/loopback.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <thread>

namespace platform::os {
namespace {

using std::chrono::milliseconds;

#ifdef _WIN32
using ClientSocket = SOCKET;
constexpr ClientSocket kNoSocket = INVALID_SOCKET;
void close_client(ClientSocket socket) {
  closesocket(socket);
}
// The client side starts Winsock for itself, as any other program would.
struct Winsock {
  Winsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~Winsock() { WSACleanup(); }
};
const Winsock winsock;
// What the system numbers these errors on each side of the seam.
constexpr int kInUse = WSAEADDRINUSE;
constexpr int kRefused = WSAECONNREFUSED;
#else
using ClientSocket = int;
constexpr ClientSocket kNoSocket = -1;
void close_client(ClientSocket socket) {
  ::close(socket);
}
constexpr int kInUse = EADDRINUSE;
constexpr int kRefused = ECONNREFUSED;
#endif

// A blocking client socket connected to 127.0.0.1:port; kNoSocket when refused.
ClientSocket connect_to(uint16_t port) {
  const ClientSocket socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close_client(socket);
    return kNoSocket;
  }
  return socket;
}

int send_text(ClientSocket socket, std::string_view text) {
  return static_cast<int>(::send(socket, text.data(), static_cast<int>(text.size()), 0));
}

int receive(ClientSocket socket, char* buffer, std::size_t size) {
  return static_cast<int>(::recv(socket, buffer, static_cast<int>(size), 0));
}

// "<the system's words> (os error N)", with words.
void expect_os_error(const std::string& message, int code) {
  const std::string number = " (os error " + std::to_string(code) + ")";
  EXPECT_TRUE(message.ends_with(number)) << message;
  EXPECT_GT(message.size(), number.size() + 3) << message;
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

  const ClientSocket first = connect_to(server.port()), second = connect_to(server.port());
  ASSERT_NE(first, kNoSocket);
  ASSERT_NE(second, kNoSocket);
  std::vector<LoopbackConnection> accepted;
  while (accepted.size() < 2) {
    wait_until(server, true, {}, [](const auto& ready) { return ready.acceptable; });
    auto taken = server.accept();
    if (taken.result == LoopbackListener::Accepted::connection)
      accepted.push_back(std::move(*taken.connection));
  }
  // Only the second has sent something: only it is readable.
  ASSERT_EQ(send_text(second, "GET /"), 5);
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
  EXPECT_EQ(receive(second, answer, sizeof answer), 19);

  // A peer that closes is readable, and reads as nothing.
  close_client(first);
  ready = wait_until(server, false, both, [](const auto& r) { return !r.readable.empty(); });
  EXPECT_EQ(ready.readable, std::vector<std::size_t>{0});
  got = accepted[0].read_some(buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0u);
  close_client(second);
}

TEST(Loopback, AWakeUpFromAnotherThreadEndsTheWait) {
  auto listener = LoopbackListener::open(0);
  ASSERT_TRUE(listener);
  std::thread waker([&] { (*listener)->wake(); });
  auto ready = wait_until(**listener, true, {}, [](const auto& r) { return r.woken; });
  EXPECT_TRUE(ready.woken);
  waker.join();
}

// The wake-up ends a wait already under way, long before its timeout, and every later wait too.
TEST(Loopback, AWakeUpEndsAWaitInProgressAndStaysRung) {
  auto listener = LoopbackListener::open(0);
  ASSERT_TRUE(listener);
  const ClientSocket idle = connect_to((*listener)->port());
  ASSERT_NE(idle, kNoSocket);
  std::thread waker([&] {
    std::this_thread::sleep_for(milliseconds(200));  // so that the wait below is under way
    (*listener)->wake();
  });
  const auto started = std::chrono::steady_clock::now();
  auto ready = (*listener)->wait(false, {}, milliseconds(60000));
  waker.join();
  ASSERT_TRUE(ready) << ready.error().message;
  EXPECT_TRUE(ready->woken);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ready = (*listener)->wait(true, {}, milliseconds(60000));
  ASSERT_TRUE(ready);
  EXPECT_TRUE(ready->woken);
  close_client(idle);
}

TEST(Loopback, ATakenPortIsRefusedAndAClosedOneIsFreeAtOnce) {
  auto first = LoopbackListener::open(0);
  ASSERT_TRUE(first);
  const uint16_t port = (*first)->port();
  auto again = LoopbackListener::open(port);
  ASSERT_FALSE(again);
  expect_os_error(again.error().message, kInUse);
#ifndef _WIN32
  EXPECT_EQ(again.error().message, "Address already in use (os error 98)");
#endif

  // Closed while an accepted connection lingers: the port can be taken again.
  const ClientSocket client = connect_to(port);
  ASSERT_NE(client, kNoSocket);
  wait_until(**first, true, {}, [](const auto& r) { return r.acceptable; });
  auto taken = (*first)->accept();
  ASSERT_EQ(taken.result, LoopbackListener::Accepted::connection);
  taken.connection.reset();
  close_client(client);
  (*first)->close();
  EXPECT_EQ(connect_to(port), kNoSocket);
  auto later = LoopbackListener::open(port);
  EXPECT_TRUE(later) << later.error().message;
  expect_os_error(refused_connection_error(), kRefused);
#ifndef _WIN32
  EXPECT_EQ(refused_connection_error(), "Connection refused (os error 111)");
#endif
}

}  // namespace
}  // namespace platform::os
