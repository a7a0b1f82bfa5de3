// The single instance on real mutexes and pipes under the system (Wine in CI): hand-overs in one
// process (the claim of a later start on a thread, the first's window on the test's thread) and
// across processes (instance-holder.exe), requests of the wrong shape, the names' release.
#include "platform/os/windows/single_instance/single_instance.h"

#include <aclapi.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/windows/single_instance/user_token.h"

namespace platform::os {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Upper bound for each wait in these tests. It is longer than the 20 s patience that place()
// grants, so a claim that runs out of time reports its own error before the pump gives up on it.
constexpr auto kDeadline = 60s;

// A place of the test's own, so that runs side by side never meet.
InstancePlace place(std::vector<std::string> actions = {}, std::string action = {}) {
  // The counter separates places within one process and the process id separates processes: the
  // first two calls in process 4120 end in "Instance4120-1" and "Instance4120-2". It is atomic so
  // that calls from several threads still get different numbers.
  static std::atomic<int> counter{0};
  InstancePlace p;
  p.identifier = "ai.tessamo.test.Instance" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(++counter);
  p.patience = 20s;
  p.actions = std::move(actions);
  p.action = std::move(action);
  return p;
}

// Builds the same names as claim_single_instance does, from the same session number and SID, so
// that a test can open the mutex and the pipe directly.
InstanceNames names_of(const InstancePlace& p) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return instance_names(p.identifier, session, UserSid::of_this_process()->text());
}

// Runs this thread's messages until `done` holds or the deadline passes.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds within = kDeadline) {
  const auto deadline = Clock::now() + within;
  // The condition is tested before the clock, so one that holds already succeeds without running
  // any message. No further call follows the first true result, which lets Holder::line() take a
  // line off its queue inside the condition.
  while (!done()) {
    if (Clock::now() >= deadline)
      return false;
    // Wakes for a message or after 10 ms. The timeout matters because many conditions are changed
    // by another thread or process that posts nothing here.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG message;
    // Empties the queue before the next wait: MsgWaitForMultipleObjects does not wake for messages
    // that were already seen and left behind. Handlers of a first instance claimed on this thread
    // run inside the dispatch, so the vectors they fill need no lock.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

// A later start in this process: its claim on a thread of its own, while this thread (the
// first's) runs its messages.
struct LaterStart {
  // Empty until the thread in start_later has its result; the tests read it only after that thread
  // is joined.
  std::optional<Result<InstanceClaim>> claim;
  std::chrono::microseconds took{};
};
// The claim has to run on another thread. The answer "ok" comes only once the first has acted, and
// an in-process first acts through a window of the calling thread, so claiming here would block
// the very messages it waits for.
LaterStart start_later(const InstancePlace& p) {
  LaterStart later;
  std::atomic<bool> finished{false};
  std::thread thread([&] {
    const auto started = Clock::now();
    later.claim.emplace(claim_single_instance(p));
    later.took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    // Set last, after the claim and its duration are stored, so the pump cannot stop before both
    // are there.
    finished = true;
  });
  // A failed wait is recorded but does not leave the function: the thread holds references to
  // these locals and must be joined before they go.
  EXPECT_TRUE(pump_until([&] { return finished.load(); }));
  thread.join();
  return later;
}

// A client that speaks to the first's pipe directly, with what it sends spelled out.
std::optional<std::string> exchange(const InstancePlace& p, const std::string& sent) {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  const InstanceNames names = names_of(p);
  // The pipe has a single instance, so opening it fails while the previous client is still being
  // served. Trying again between messages waits for that to end and keeps the first's window
  // working meanwhile.
  EXPECT_TRUE(pump_until([&] {
    // Opened without FILE_FLAG_OVERLAPPED, so the reads and writes below block; that is why they
    // run on a thread while this one pumps. The identification level is enough for the server to
    // learn the client's SID.
    pipe = CreateFileW(names.pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    return pipe != INVALID_HANDLE_VALUE;
  })) << "os error "
      << GetLastError();
  if (pipe == INVALID_HANDLE_VALUE)
    return std::nullopt;
  std::string answer;
  std::atomic<bool> finished{false};
  std::thread thread([&] {
    DWORD written = 0;
    // An empty request closes the handle at once. std::exchange leaves INVALID_HANDLE_VALUE
    // behind, which skips the read loop and keeps the handle from being closed a second time at
    // the end.
    if (!sent.empty())
      WriteFile(pipe, sent.data(), static_cast<DWORD>(sent.size()), &written, nullptr);
    else
      CloseHandle(std::exchange(pipe, INVALID_HANDLE_VALUE));  // says nothing and goes
    char buffer[64];
    DWORD got = 0;
    // Ends at the first line end, or when the server closes its side and the read fails. An answer
    // may come in pieces, so the search covers all that was collected, not just the last read.
    while (pipe != INVALID_HANDLE_VALUE && ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) &&
           got > 0) {
      answer.append(buffer, got);
      if (answer.find('\n') != std::string::npos)
        break;
    }
    finished = true;
  });
  EXPECT_TRUE(pump_until([&] { return finished.load(); }));
  thread.join();
  if (pipe != INVALID_HANDLE_VALUE)
    CloseHandle(pipe);
  // The line end is kept, as in "ok\n". An empty string means the server closed without answering,
  // while nullopt above means that no connection was made.
  return answer;
}

std::wstring beside_this_program(const wchar_t* name) {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path = buffer;
  // Keeps everything up to the last backslash: "C:\out\tests.exe" gives "C:\out\" plus the name.
  // Without a backslash, npos + 1 wraps to 0 and the bare name is left.
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// instance-holder.exe with its standard output read line by line.
class Holder {
 public:
  // Passes on the identifier and the offered actions, but not p.action: what a later start asks
  // for must come through `extra`. An empty string in `extra` adds only a space, hence no
  // argument, and makes a plain activation.
  explicit Holder(const InstancePlace& p, std::vector<std::string> extra = {}) {
    std::wstring command = L"\"" + beside_this_program(L"instance-holder.exe") + L"\" " +
                           std::wstring(p.identifier.begin(), p.identifier.end());
    for (const std::string& action : p.actions)
      command += L" --offer=" + std::wstring(action.begin(), action.end());
    for (const std::string& arg : extra)
      command += L" " + std::wstring(arg.begin(), arg.end());
    // TRUE makes both pipe ends inheritable, which the child needs for the write end. The read end
    // is taken out again below, so that only this process holds it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    EXPECT_TRUE(CreatePipe(&read_end_, &write_end, &inherit, 0));
    SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    started_ = Clock::now();
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    // Handle inheritance is on, or the child's standard output would not reach the pipe.
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process_))
        << "os error " << GetLastError();
    // The child now has its own copy of the write end. If this one stayed open, the read would not
    // fail when the child ends, and the join in the destructor would hang.
    CloseHandle(write_end);
    // Started last, when the read end is set and all members are constructed, the mutex and the
    // queue declared after it included.
    reader_ = std::thread([this] { read(); });
  }
  ~Holder() {
    // The order matters: ending the process closes the write end, which ends the reader's last
    // read and lets the join return. Only then is the read end free to be closed.
    kill();
    reader_.join();
    CloseHandle(read_end_);
  }

  // The next line it wrote; empty when none came in time.
  std::string line() {
    std::string next;
    // Pumps rather than blocks, so a first instance living on this thread can still answer the
    // process whose line is awaited.
    pump_until([&] {
      std::lock_guard lock(mutex_);
      if (lines_.empty())
        return false;
      next = lines_.front();
      lines_.pop_front();
      return true;
    });
    return next;
  }
  // Waits for it to end; how long it lived.
  std::optional<std::chrono::microseconds> lifetime() {
    // Counted from just before CreateProcessW to the moment the end is noticed, so the polling
    // step of up to about 10 ms is part of the figure.
    if (!pump_until([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }))
      return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_);
  }
  void kill() {
    // A null handle means that nothing was started or that it was killed already. This lets a test
    // kill the holder itself and the destructor call this again.
    if (process_.hProcess == nullptr)
      return;
    TerminateProcess(process_.hProcess, 9);
    // TerminateProcess only starts the ending. After this wait the process is gone, so a claim
    // that follows does not meet it half alive.
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_ = {};
  }

 private:
  void read() {
    // Holds the unfinished tail between reads: "fir" and then "st\r\nhand" give the line "first"
    // and leave "hand" waiting. A last piece without a line end is dropped.
    std::string pending;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(read_end_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      pending.append(buffer, got);
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string text = pending.substr(0, end);
        // Standard output in text mode writes "\r\n" on Windows; the tests compare against the
        // bare text.
        if (!text.empty() && text.back() == '\r')
          text.pop_back();
        pending.erase(0, end + 1);
        std::lock_guard lock(mutex_);
        lines_.push_back(text);
      }
    }
  }

  HANDLE read_end_ = nullptr;
  PROCESS_INFORMATION process_{};
  Clock::time_point started_;
  std::thread reader_;
  std::mutex mutex_;
  // Filled by the reader thread and emptied by line(), both under mutex_.
  std::deque<std::string> lines_;
};

TEST(WindowsInstanceNames, ArePerApplicationSessionAndUser) {
  const std::string user = "S-1-5-21-1-2-3-1001";
  const InstanceNames base = instance_names("ai.tessamo.Shell", 1, user);
  EXPECT_EQ(base.mutex, L"Local\\ai.tessamo.Shell.instance.S-1-5-21-1-2-3-1001");
  EXPECT_EQ(base.pipe, L"\\\\.\\pipe\\ai.tessamo.Shell.instance.1.S-1-5-21-1-2-3-1001");
  struct Case {
    const char* what;
    InstanceNames names;
  } others[] = {
      {"another application", instance_names("ai.tessamo.Other", 1, user)},
      {"another session", instance_names("ai.tessamo.Shell", 2, user)},
      {"another user", instance_names("ai.tessamo.Shell", 1, "S-1-5-21-1-2-3-1002")},
      {"an escape look-alike", instance_names("ai.tessamo_2eShell", 1, user)},
  };
  for (const Case& other : others) {
    EXPECT_NE(other.names.pipe, base.pipe) << other.what;
    if (std::string_view(other.what) != "another session") {
      EXPECT_NE(other.names.mutex, base.mutex) << other.what;
    }
  }
  // Names the system takes: no backslash of the identifier's own, and a bounded length.
  const InstanceNames odd = instance_names(std::string(300, 'x') + "\\..", 1, user);
  // The identifier escapes to 305 characters (300, then "_5c" and two dots), over the limit of
  // 100, so it becomes "h" and 16 hex digits. The mutex name is then 6 + 17 + 10 + 19 = 52
  // characters long.
  EXPECT_LT(odd.mutex.size(), 200u);
  EXPECT_LT(odd.pipe.size(), 200u);
  EXPECT_EQ(odd.pipe.find(L'\\', 9), std::wstring::npos);
  EXPECT_EQ(instance_names("a\\b", 1, user).mutex.find(L'\\', 6), std::wstring::npos);
}

TEST(WindowsInstance, LaterStartsHandOverToTheFirstInOrder) {
  const InstancePlace first_place = place({"quick", "new-report"});
  auto first = claim_single_instance(first_place);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_FALSE(first->handed_over());
  ASSERT_TRUE(first->serves_later_starts());

  // Those that arrive before the handler is set are kept: bringing forward once, actions each.
  for (const char* action : {"", "", "new-report"}) {
    InstancePlace later = first_place;
    later.action = action;
    LaterStart start = start_later(later);
    ASSERT_TRUE(*start.claim) << start.claim->error().message;
    EXPECT_TRUE((*start.claim)->handed_over());
  }
  std::vector<std::string> arrived;
  // Setting the handler delivers the kept requests within this call: the check that follows runs
  // no messages first. The two activations have become one empty string.
  first->on_hand_over([&](const std::string& action) { arrived.push_back(action); });
  EXPECT_EQ(arrived, (std::vector<std::string>{"", "new-report"}));

  // Then each as it comes, exactly as asked; timed from the later start's claim to its answer.
  arrived.clear();
  std::vector<long long> took;
  const std::vector<std::string> asked = {"quick", "", "new-report", "quick", "", "quick"};
  for (const std::string& action : asked) {
    InstancePlace later = first_place;
    later.action = action;
    LaterStart start = start_later(later);
    ASSERT_TRUE(*start.claim) << start.claim->error().message;
    EXPECT_TRUE((*start.claim)->handed_over());
    took.push_back(start.took.count());
  }
  // No pumping is needed before this check, because a later start gets its answer only after the
  // handler has run.
  EXPECT_EQ(arrived, asked);
  std::sort(took.begin(), took.end());
  std::printf("hand-over in one process: median %.1f ms, longest %.1f ms over %zu starts\n",
              took[took.size() / 2] / 1000.0, took.back() / 1000.0, took.size());
}

TEST(WindowsInstance, AnActionNotOfferedIsRefusedAndTheStartFails) {
  const InstancePlace first_place = place({"quick"});
  auto first = claim_single_instance(first_place);
  ASSERT_TRUE(first) << first.error().message;
  std::vector<std::string> arrived, diagnostics;
  first->on_hand_over([&](const std::string& action) { arrived.push_back(action); });
  first->on_diagnostic([&](const std::string& text) { diagnostics.push_back(text); });
  InstancePlace later = first_place;
  later.action = "format-disk";
  LaterStart start = start_later(later);
  ASSERT_FALSE(*start.claim);
  EXPECT_NE(start.claim->error().message.find("refused"), std::string::npos);
  EXPECT_TRUE(arrived.empty());
  // Stops the test unless there is exactly one diagnostic, as the next line reads the first
  // element.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_NE(diagnostics[0].find("action format-disk"), std::string::npos) << diagnostics[0];
}

TEST(WindowsInstance, RequestsOfTheWrongShapeAreRefusedAndServingGoesOn) {
  const InstancePlace first_place = place({"quick"});
  auto first = claim_single_instance(first_place);
  ASSERT_TRUE(first) << first.error().message;
  std::vector<std::string> arrived, diagnostics;
  first->on_hand_over([&](const std::string& action) { arrived.push_back(action); });
  first->on_diagnostic([&](const std::string& text) { diagnostics.push_back(text); });

  // The binary case gives its length explicitly, since its first byte is NUL and would otherwise
  // end the string. The 4096 characters contain no line end, so that request is refused for its
  // length alone.
  struct Case {
    const char* what;
    std::string sent;
    std::string answer;  // what comes back
    bool diagnosed;
  } cases[] = {
      {"unknown word", "bogus\n", "refused\n", true},
      // Let go after a few seconds, unanswered: it never finished its request.
      {"no line end, then silence", "activate", "", false},
      {"more after the line", "activate\nactivate\n", "refused\n", true},
      {"action without name", "action \n", "refused\n", true},
      {"action not offered", "action quick-bar\n", "refused\n", true},
      {"upper case", "ACTIVATE\n", "refused\n", true},
      {"binary", std::string("\0\xff\x01\n", 4), "refused\n", true},
      {"too long", std::string(4096, 'x'), "refused\n", true},
      {"nothing at all", "", "", false},
  };
  for (const Case& c : cases) {
    // The list grows over all the cases, so each one waits for an entry beyond those it found. The
    // diagnostic travels through the message window and may arrive after the client has read its
    // answer.
    const std::size_t before = diagnostics.size();
    std::optional<std::string> answer = exchange(first_place, c.sent);
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(*answer, c.answer) << c.what;
    if (c.diagnosed) {
      EXPECT_TRUE(pump_until([&] { return diagnostics.size() > before; })) << c.what;
      if (diagnostics.size() > before) {
        EXPECT_NE(diagnostics.back().find("refused a request on the instance pipe"),
                  std::string::npos)
            << diagnostics.back();
      }
    }
  }
  EXPECT_TRUE(arrived.empty());
  // Shown as printable text only.
  for (const std::string& text : diagnostics)
    for (char ch : text)
      EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << text;

  // Still serving, the same requests as a later start sends them.
  EXPECT_EQ(exchange(first_place, "action quick\n"), "ok\n");
  EXPECT_EQ(exchange(first_place, "activate\n"), "ok\n");
  // A plain activation reaches the handler as an empty string, an action as its name.
  EXPECT_EQ(arrived, (std::vector<std::string>{"quick", ""}));
}

TEST(WindowsInstance, TheFirstsStopReleasesTheNames) {
  const InstancePlace p = place();
  const InstanceNames names = names_of(p);
  for (int round = 0; round < 3; ++round) {
    auto first = claim_single_instance(p);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_FALSE(first->handed_over()) << round;
    EXPECT_TRUE(first->serves_later_starts()) << round;
  }  // each one gone before the next
  HANDLE pipe = CreateFileW(names.pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(pipe, INVALID_HANDLE_VALUE);
  // "Not found" rather than "busy" shows that no pipe of this name is left, not merely that it is
  // occupied.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  if (pipe != INVALID_HANDLE_VALUE)
    CloseHandle(pipe);
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, names.mutex.c_str());
  EXPECT_EQ(mutex, nullptr) << "the mutex outlived its instance";
  if (mutex != nullptr)
    CloseHandle(mutex);
}

TEST(WindowsInstance, ThePipeAndTheMutexAreThisUsersAlone) {
  const InstancePlace p = place();
  auto first = claim_single_instance(p);
  ASSERT_TRUE(first) << first.error().message;
  const InstanceNames names = names_of(p);
  const std::optional<UserSid> me = UserSid::of_this_process();
  ASSERT_TRUE(me);

  // READ_CONTROL is all that reading the access list takes. The open still connects as a client
  // and occupies the only pipe instance until the handle is closed.
  HANDLE pipe =
      CreateFileW(names.pipe.c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << "os error " << GetLastError();
  HANDLE mutex = OpenMutexW(READ_CONTROL, FALSE, names.mutex.c_str());
  ASSERT_NE(mutex, nullptr) << "os error " << GetLastError();
  for (HANDLE object : {pipe, mutex}) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "no access list: open to everyone";
    // Exactly one entry, which the checks below show to be an allowing one for this user's SID; a
    // second would let somebody else in.
    ASSERT_EQ(dacl->AceCount, 1u);
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &entry));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    // SidStart is the first word of a SID stored inside the entry itself, so its address serves as
    // the SID pointer.
    EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), me->get()));
    // The access list and its entry point into this block, so it is freed only after the last
    // check on them.
    LocalFree(descriptor);
  }
  CloseHandle(pipe);
  CloseHandle(mutex);

  // Nobody serves a second pipe of the name beside the first's.
  HANDLE second = CreateNamedPipeW(names.pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                   PIPE_UNLIMITED_INSTANCES, 64, 64, 0, nullptr);
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  if (second != INVALID_HANDLE_VALUE)
    CloseHandle(second);
}

TEST(WindowsInstance, APipeHeldByAnotherIsNeverServedOn) {
  // Someone made the pipe before the first start: the start runs on its own, and says so.
  InstancePlace p = place();
  // make_pipe keeps trying until the patience runs out, so this value is roughly how long the test
  // takes.
  p.patience = 500ms;
  const InstanceNames names = names_of(p);
  // Made with unlimited instances, so the name's own limit would allow another pipe beside it.
  // What stops the start is its demand to be the first instance, backed by the count of instances.
  HANDLE squatter = CreateNamedPipeW(names.pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                     PIPE_UNLIMITED_INSTANCES, 64, 64, 0, nullptr);
  ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
  auto claim = claim_single_instance(p);
  ASSERT_TRUE(claim) << claim.error().message;
  EXPECT_FALSE(claim->handed_over());
  EXPECT_FALSE(claim->serves_later_starts());
  CloseHandle(squatter);
}

TEST(WindowsInstance, HandsOverAcrossProcessesAndAKilledInstanceLeavesNothing) {
  const InstancePlace p = place({"quick"});
  std::vector<long long> lifetimes;
  {
    Holder first(p);
    // Waiting for this line makes sure the holder owns the place before any later start runs;
    // otherwise one of those could become the first.
    ASSERT_EQ(first.line(), "first");
    for (const char* extra : {"--action=quick", "", "--action=quick"}) {
      Holder later(p, {extra});
      EXPECT_EQ(later.line(), "handed_over");
      auto lived = later.lifetime();
      ASSERT_TRUE(lived);
      lifetimes.push_back(lived->count());
      EXPECT_EQ(first.line(), *extra ? "action quick" : "hand-over");
    }
    // In this process too.
    InstancePlace later = p;
    later.action = "quick";
    LaterStart start = start_later(later);
    ASSERT_TRUE(*start.claim) << start.claim->error().message;
    EXPECT_TRUE((*start.claim)->handed_over());
    EXPECT_EQ(first.line(), "action quick");
    std::printf("hand-over to another process: %.1f ms for the claim\n",
                start.took.count() / 1000.0);
    // Ends the holder without any cleanup of its own, so releasing the mutex and the pipe is left
    // to the system.
    first.kill();
  }
  std::sort(lifetimes.begin(), lifetimes.end());
  std::printf("a later start's whole process, start to exit: median %.1f ms\n",
              lifetimes[lifetimes.size() / 2] / 1000.0);
  // Its mutex abandoned and its pipe closed by the system: the next start is the first.
  auto next = claim_single_instance(p);
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_FALSE(next->handed_over());
  EXPECT_TRUE(next->serves_later_starts());
}

}  // namespace
}  // namespace platform::os
