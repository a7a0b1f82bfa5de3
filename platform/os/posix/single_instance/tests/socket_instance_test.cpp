// The socket in the user's runtime folder, used without a session bus.
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>

#include "platform/os/posix/single_instance/instance_names.h"
#include "platform/os/posix/single_instance/tests/support.h"

namespace platform::os::testing {
namespace {

class SocketInstance : public ::testing::Test {
 protected:
  InstancePlace place(std::chrono::milliseconds patience = std::chrono::seconds(20)) const {
    return {kIdentifier, ":5", "", runtime_.path(), patience};
  }
  std::string file(const char* extension) const {
    InstanceNames names = instance_names(kIdentifier, ":5");
    return runtime_.path() + "/" + names.folder + "/" + names.stem + extension;
  }
  TempFolder runtime_;
};

TEST_F(SocketInstance, LaterStartsHandOverToTheFirst) {
  auto first = claim_single_instance(place());
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_FALSE(first->handed_over());
  ASSERT_TRUE(first->serves_later_starts());
  struct stat st {};
  ASSERT_EQ(stat(file(".socket").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // One that arrives before the handler is set is kept.
  auto early = claim_while_serving(place());
  ASSERT_TRUE(early) << early.error().message;
  EXPECT_TRUE(early->handed_over());
  int hand_overs = 0;
  first->on_hand_over([&] { ++hand_overs; });
  EXPECT_EQ(hand_overs, 1);
  for (int i = 0; i < 2; ++i) {
    auto later = claim_while_serving(place());
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_TRUE(later->handed_over());
  }
  EXPECT_EQ(hand_overs, 3);
}

TEST_F(SocketInstance, AKilledInstanceLeavesNothingThatBlocks) {
  Holder holder(place(), /*serve=*/true);
  ASSERT_EQ(holder.line(), "first");
  holder.kill();
  ASSERT_EQ(access(file(".socket").c_str(), F_OK), 0) << "expected the dead instance's socket";
  auto next = claim_single_instance(place());
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_FALSE(next->handed_over());
  EXPECT_TRUE(next->serves_later_starts());
}

TEST_F(SocketInstance, ARunningInstanceThatDoesNotAnswerIsAnErrorNotAHang) {
  Holder holder(place(), /*serve=*/false);
  ASSERT_EQ(holder.line(), "first");
  auto start = std::chrono::steady_clock::now();
  auto later = claim_single_instance(place(std::chrono::milliseconds(300)));
  ASSERT_FALSE(later);
  EXPECT_NE(later.error().message.find("did not take the hand-over"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(SocketInstance, WithoutAUsableFolderTheStartRunsOnItsOwn) {
  // A folder open to others is not used; nor is a place that does not fit a socket address.
  InstanceNames names = instance_names(kIdentifier, ":5");
  std::string folder = runtime_.path() + "/" + names.folder;
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  InstancePlace long_place = place();
  long_place.socket_base = runtime_.path() + "/" + std::string(120, 'x');
  for (const InstancePlace& p : {place(), long_place, InstancePlace{kIdentifier, ":5", "", ""}}) {
    SCOPED_TRACE(p.socket_base);
    auto claim = claim_single_instance(p);
    ASSERT_TRUE(claim) << claim.error().message;
    EXPECT_FALSE(claim->handed_over());
    EXPECT_FALSE(claim->serves_later_starts());
  }
  EXPECT_NE(access(file(".socket").c_str(), F_OK), 0);
}

// What the kernel says about the peer decides; these need a second user, so root.
class OtherUser : public SocketInstance {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root to act as another user";
  }
  static constexpr uid_t kNobody = 65534;
};

TEST_F(OtherUser, AnotherUsersListenerIsNotHandedOver) {
  // Another user's instance at our place (it got hold of the folder): it would answer "ok".
  InstanceNames names = instance_names(kIdentifier, ":5");
  ASSERT_EQ(mkdir((runtime_.path() + "/" + names.folder).c_str(), 0700), 0);
  int lock = open(file(".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, file(".socket").c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0 || listen(fd, 4) != 0)
      _exit(1);
    (void)!write(ready[1], "r", 1);
    for (;;) {
      int c = accept(fd, nullptr, nullptr);
      char buffer[64];
      if (read(c, buffer, sizeof buffer) > 0)
        (void)!write(c, "ok\n", 3);
      close(c);
    }
  }
  char r;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  auto claim = claim_single_instance(place());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(lock);
  ASSERT_TRUE(claim) << claim.error().message;
  EXPECT_FALSE(claim->handed_over());
  EXPECT_FALSE(claim->serves_later_starts());
}

TEST_F(OtherUser, TheRunningInstanceIgnoresAnotherUser) {
  auto first = claim_single_instance(place());
  ASSERT_TRUE(first && first->serves_later_starts());
  int hand_overs = 0;
  first->on_hand_over([&] { ++hand_overs; });
  // Let the other user reach the socket at all, so that only the peer check stands.
  InstanceNames names = instance_names(kIdentifier, ":5");
  chmod(runtime_.path().c_str(), 0711);
  chmod((runtime_.path() + "/" + names.folder).c_str(), 0711);
  chmod(file(".socket").c_str(), 0777);
  pid_t child = fork();
  if (child == 0) {
    if (setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(3);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, file(".socket").c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      _exit(4);
    (void)!write(fd, "activate\n", 9);
    char buffer[8];
    _exit(read(fd, buffer, sizeof buffer) > 0 ? 1 : 0);  // 0: closed without an answer
  }
  int status = -1;
  while (waitpid(child, &status, WNOHANG) == 0) {
    g_main_context_iteration(nullptr, FALSE);
    usleep(1000);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(hand_overs, 0);
}

}  // namespace
}  // namespace platform::os::testing
