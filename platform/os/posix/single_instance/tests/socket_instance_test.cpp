// The socket used without a session bus: in the user's runtime folder, or where no folder can be
// had, under a name in the abstract namespace.
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstddef>
#include <cstring>
#include <fstream>

#include "platform/os/posix/single_instance/instance_names.h"
#include "platform/os/posix/single_instance/tests/support.h"

namespace platform::os::testing {
namespace {

// Every claim and every computed name in these tests uses this display with kIdentifier, so the
// paths a test builds itself match those of the instance.
constexpr const char* kDisplay = ":5";

// The places a start may be given, and what each makes of the folder.
enum class Where { runtime, long_path, open_folder, linked_folder, unmakeable, none };

struct PlaceCase {
  const char* name;
  Where where;
  bool abstract;  // the folder cannot be had: the abstract name serves
};

const PlaceCase kPlaces[] = {
    {"the runtime folder", Where::runtime, false},
    {"a folder beyond a socket address's length", Where::long_path, false},
    {"a folder open to others", Where::open_folder, true},
    {"a folder that is a link", Where::linked_folder, true},
    {"a folder that cannot be made", Where::unmakeable, true},
    {"no folder at all", Where::none, true},
};

// The path and its closing NUL must fit in sun_path; nothing here checks that. The length may be
// the whole struct, because a path ends at its NUL.
sockaddr_un unix_address(const std::string& path, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  length = sizeof address;
  return address;
}

// A zero first byte in sun_path marks an abstract name. Such a name has no terminator, so the
// length must be exact: a 20-byte name gives the offset of sun_path plus 21. With the whole
// struct's length the trailing zeros would count as part of the name, and it would be another
// address.
sockaddr_un abstract_address(socklen_t& length) {
  std::string name = abstract_socket_name(instance_names(kIdentifier, kDisplay), geteuid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

class SocketInstance : public ::testing::Test {
 protected:
  InstancePlace place(std::chrono::milliseconds patience = std::chrono::seconds(20)) const {
    return {kIdentifier, kDisplay, "", runtime_.path(), patience};
  }
  // The place made in `root` (the test's runtime folder unless given).
  InstancePlace place(Where where, std::string root = {}) const {
    // Besides filling in the place, this prepares the disk under `root`. For Where::runtime
    // nothing is made, so the claim has to create the folder itself.
    if (root.empty())
      root = runtime_.path();
    InstancePlace p = place();
    p.socket_base = root;
    std::string folder = root + "/" + instance_names(kIdentifier, kDisplay).folder;
    switch (where) {
      case Where::runtime:
        break;
      case Where::long_path:
        // The 150 characters alone exceed sun_path, yet are a valid folder name. The folder is not
        // made here either.
        p.socket_base = root + "/" + std::string(150, 'x');
        break;
      case Where::open_folder:
        mkdir(folder.c_str(), 0755);
        break;
      case Where::linked_folder:
        mkdir((root + "/elsewhere").c_str(), 0700);
        // The link leads to a folder with mode 0700, so the link itself is the only thing to
        // object to.
        symlink("elsewhere", folder.c_str());
        break;
      case Where::unmakeable:
        // A regular file as the parent makes mkdir fail even for root, whom permission bits would
        // not stop.
        std::ofstream(root + "/file") << "not a folder";
        p.socket_base = root + "/file/runtime";
        break;
      case Where::none:
        p.socket_base.clear();
        break;
    }
    return p;
  }
  // Looks under the test's own runtime folder, so it fits places made without another root. The
  // extension includes its dot.
  std::string file(const char* extension) const {
    InstanceNames names = instance_names(kIdentifier, kDisplay);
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
  // No permission bit for group or others: 0600 passes, while 0660 would leave 060.
  EXPECT_EQ(st.st_mode & 077, 0u);

  // One that arrives before the handler is set is kept.
  auto early = claim_while_serving(place());
  ASSERT_TRUE(early) << early.error().message;
  EXPECT_TRUE(early->handed_over());
  int hand_overs = 0;
  first->on_hand_over([&] { ++hand_overs; });
  // The main loop has not run since the handler was set, so the kept request must be delivered
  // inside on_hand_over itself.
  EXPECT_EQ(hand_overs, 1);
  for (int i = 0; i < 2; ++i) {
    auto later = claim_while_serving(place());
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_TRUE(later->handed_over());
  }
  // One kept request and two served by the loop make three.
  EXPECT_EQ(hand_overs, 3);
}

// The holder is a separate process because SIGKILL gives it no chance to clean up, which a claim
// dropped in this process would have. The abstract name is the same for each case, so each must
// release it before the next begins; the end of the loop body does that.
TEST_F(SocketInstance, EveryPlaceServesLaterStartsAndAKilledInstanceLeavesNothingThatBlocks) {
  for (const PlaceCase& c : kPlaces) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    InstancePlace p = place(c.where, root.path());
    p.actions = {"quick"};
    {
      Holder holder(p, /*serve=*/true);
      // Waiting for this line ensures that the holder has claimed the place; otherwise the claim
      // below could become the first.
      ASSERT_EQ(holder.line(), "first");
      auto later = claim_single_instance(p);
      ASSERT_TRUE(later) << later.error().message;
      EXPECT_TRUE(later->handed_over());
      EXPECT_EQ(holder.line(), "hand-over");
      InstancePlace asking = p;
      asking.action = "quick";
      auto action = claim_single_instance(asking);
      ASSERT_TRUE(action) << action.error().message;
      EXPECT_TRUE(action->handed_over());
      EXPECT_EQ(holder.line(), "action quick");
      if (c.where == Where::long_path) {
        InstanceNames names = instance_names(kIdentifier, kDisplay);
        std::string socket = p.socket_base + "/" + names.folder + "/" + names.stem + ".socket";
        // Proves that the case tests what it says: a path that fitted the address would need no
        // special handling.
        ASSERT_GT(socket.size(), sizeof(sockaddr_un::sun_path));
        struct stat st {};
        ASSERT_EQ(stat(socket.c_str(), &st), 0) << "the socket is not in its folder";
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
      }
      // The abstract name is the folder's stand-in, not a second place.
      socklen_t length = 0;
      // This address does not depend on the folder, so a connection succeeds only in the cases
      // where the abstract name serves.
      sockaddr_un abstract = abstract_address(length);
      int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      bool bound = connect(probe, reinterpret_cast<sockaddr*>(&abstract), length) == 0;
      close(probe);
      EXPECT_EQ(bound, c.abstract);
      // Also reaps the process, so the kernel has closed its descriptors before the next claim.
      // Files it made in the folder are still there.
      holder.kill();
    }
    auto next = claim_single_instance(p);
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_FALSE(next->handed_over());
    EXPECT_TRUE(next->serves_later_starts());
  }
}

TEST_F(SocketInstance, ARunningInstanceThatDoesNotAnswerIsAnErrorNotAHang) {
  for (Where where : {Where::runtime, Where::none}) {
    SCOPED_TRACE(where == Where::none ? "abstract" : "folder");
    InstancePlace p = place(where);
    Holder holder(p, /*serve=*/false);
    ASSERT_EQ(holder.line(), "first");
    // The holder is not told the patience, so this shortens only the later start's wait.
    p.patience = std::chrono::milliseconds(300);
    auto start = std::chrono::steady_clock::now();
    auto later = claim_single_instance(p);
    ASSERT_FALSE(later);
    EXPECT_NE(later.error().message.find("did not take the hand-over"), std::string::npos);
    // The limit lies between the 300 ms asked for and the default of 20 s, so a claim that ignored
    // its patience would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

// What the kernel says about the peer decides; these need a second user, so root.
class OtherUser : public SocketInstance {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root to act as another user";
  }
  static constexpr uid_t kNobody = 65534;

  // Another user's process listening at `address` that answers "ok" to anything; -1 on failure.
  static pid_t impostor(const sockaddr_un& address, socklen_t length) {
    int ready[2];
    if (pipe(ready) != 0)
      return -1;
    pid_t child = fork();
    if (child == 0) {
      // Binding comes before the change of user, who could not create a socket file in a folder of
      // mode 0700.
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      // The kernel records the listener's credentials at listen(), after it became the other user.
      if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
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
    // While this end stayed open, the read below would never see the pipe close if the child
    // failed.
    close(ready[1]);
    char r;
    bool up = read(ready[0], &r, 1) == 1;
    close(ready[0]);
    if (!up) {
      waitpid(child, nullptr, 0);
      return -1;
    }
    return child;
  }
  static void end(pid_t child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
};

TEST_F(OtherUser, AnotherUsersListenerInOurFolderIsNotHandedOver) {
  // Another user's instance at our place (it got hold of the folder): it would answer "ok". The
  // start does not talk to it and serves under the abstract name instead.
  InstanceNames names = instance_names(kIdentifier, kDisplay);
  ASSERT_EQ(mkdir((runtime_.path() + "/" + names.folder).c_str(), 0700), 0);
  // An flock belongs to the open file description, so another open of the file conflicts even
  // within this process. The forked child shares this one.
  int lock = open(file(".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  socklen_t length = 0;
  sockaddr_un address = unix_address(file(".socket"), length);
  pid_t child = impostor(address, length);
  ASSERT_GT(child, 0);
  auto claim = claim_single_instance(place());
  // Ended before the assertions, because a failing ASSERT returns at once and would leave the
  // child running.
  end(child);
  close(lock);
  ASSERT_TRUE(claim) << claim.error().message;
  EXPECT_FALSE(claim->handed_over());
  EXPECT_TRUE(claim->serves_later_starts());
}

TEST_F(OtherUser, AnotherUserHoldingTheAbstractNameIsNeitherHandedOverNorSilent) {
  socklen_t length = 0;
  sockaddr_un address = abstract_address(length);
  pid_t child = impostor(address, length);
  ASSERT_GT(child, 0);
  ::testing::internal::CaptureStderr();
  // With no folder given, the abstract name is the only place, so there is nothing to fall back to
  // once another user holds it.
  auto claim = claim_single_instance(place(Where::none));
  std::string said = ::testing::internal::GetCapturedStderr();
  end(child);
  ASSERT_TRUE(claim) << claim.error().message;
  EXPECT_FALSE(claim->handed_over());
  EXPECT_FALSE(claim->serves_later_starts());
  EXPECT_NE(said.find("another user holds @"), std::string::npos) << said;
  EXPECT_NE(said.find("runs on its own"), std::string::npos) << said;
}

// The first instance runs in this process and the child plays the other user. Its exit status
// tells the outcomes apart: 0 for no answer, 1 for an answer, 3 if it could not change user and 4
// if it could not connect.
TEST_F(OtherUser, TheRunningInstanceIgnoresAnotherUser) {
  for (Where where : {Where::runtime, Where::none}) {
    SCOPED_TRACE(where == Where::none ? "abstract" : "folder");
    auto first = claim_single_instance(place(where));
    ASSERT_TRUE(first && first->serves_later_starts());
    int hand_overs = 0;
    first->on_hand_over([&] { ++hand_overs; });
    socklen_t length = 0;
    sockaddr_un address{};
    if (where == Where::none) {
      address = abstract_address(length);
    } else {
      // Let the other user reach the socket at all, so that only the peer check stands.
      InstanceNames names = instance_names(kIdentifier, kDisplay);
      // Connecting needs search permission on the folders and write permission on the socket;
      // mkdtemp made the outer folder 0700.
      chmod(runtime_.path().c_str(), 0711);
      chmod((runtime_.path() + "/" + names.folder).c_str(), 0711);
      chmod(file(".socket").c_str(), 0777);
      address = unix_address(file(".socket"), length);
    }
    pid_t child = fork();
    if (child == 0) {
      // Must precede connect, when the kernel records the credentials the instance will see.
      if (setresuid(kNobody, kNobody, kNobody) != 0)
        _exit(3);
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
        _exit(4);
      // The instance may close on us before this is written: no SIGPIPE for that.
      (void)!send(fd, "activate\n", 9, MSG_NOSIGNAL);
      char buffer[8];
      _exit(read(fd, buffer, sizeof buffer) > 0 ? 1 : 0);  // 0: closed without an answer
    }
    int status = -1;
    // A blocking waitpid would deadlock: the child waits for the instance, which acts only while
    // this thread runs the main context.
    while (waitpid(child, &status, WNOHANG) == 0) {
      g_main_context_iteration(nullptr, FALSE);
      usleep(1000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // One more turn, so that a hand-over still queued would be counted.
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(hand_overs, 0);
  }
}

}  // namespace
}  // namespace platform::os::testing
