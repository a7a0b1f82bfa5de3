#include "platform/os/windows/single_instance/single_instance.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <thread>

#include "platform/os/windows/single_instance/pipe_io.h"
#include "platform/os/windows/single_instance/pipe_server.h"
#include "platform/os/windows/single_instance/user_token.h"

namespace platform::os {

namespace {

using Clock = std::chrono::steady_clock;

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Every character outside [A-Za-z0-9.-] becomes "_xx" (its byte in hex), '_' included, so that
// two different texts never give the same name; the result is ASCII.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (is_alnum(c) || c == '.' || c == '-') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "_%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

// FNV-1a: the same text gives the same name in every process and build.
std::string stable_hash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char hex[24];
  std::snprintf(hex, sizeof hex, "h%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// Object names are at most MAX_PATH characters: an identifier that would not fit is hashed.
constexpr std::size_t kLongestIdentifier = 100;

std::wstring ascii_wide(std::string_view text) {
  return std::wstring(text.begin(), text.end());
}

std::string os_error(const std::string& what, DWORD code = GetLastError()) {
  return what + " (os error " + std::to_string(code) + ")";
}

// What became of one connection to the running instance.
enum class Asked { answered, gone, not_ours, no_answer, refused };

Asked ask_running_instance(const InstanceNames& names, const UserSid& user,
                           const std::string& request, Clock::time_point deadline) {
  // Identification only: the running instance may learn who asks, never act as them.
  HANDLE pipe =
      CreateFileW(names.pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_BUSY) {  // another start is being answered
      WaitNamedPipeW(names.pipe.c_str(), 100);
      return Asked::gone;
    }
    // A pipe of this name that this user may not open is not this user's instance.
    return error == ERROR_ACCESS_DENIED ? Asked::not_ours : Asked::gone;
  }
  Asked result = Asked::no_answer;
  if (!pipe_server_is(pipe, user)) {
    result = Asked::not_ours;
  } else {
    PipeOperation io(pipe, nullptr);
    auto left = [&] {
      return std::max(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
          std::chrono::milliseconds(1));
    };
    std::string answer;
    if (io.write(request, left()) == PipeIo::done &&
        io.read_line(answer, kLongestRequest, left()) == PipeIo::done) {
      if (answer == kAnswer)
        result = Asked::answered;
      else if (answer == kRefusal)
        result = Asked::refused;
      else if (answer.empty())
        result = Asked::gone;  // closed without a word: ending, or not taking requests
    }
  }
  CloseHandle(pipe);
  return result;
}

// The mutex is ours: make the pipe. A dead instance's pipe may outlive its mutex for a moment;
// one that stays is someone else's.
HANDLE make_pipe(const InstanceNames& names, OwnerOnly& security, Clock::time_point deadline) {
  for (;;) {
    HANDLE pipe = CreateNamedPipeW(
        names.pipe.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        static_cast<DWORD>(kLongestRequest), static_cast<DWORD>(kLongestRequest), 0,
        security.attributes());
    // FILE_FLAG_FIRST_PIPE_INSTANCE refuses a name that is served already; not every system
    // that runs this program honours it, so the count of instances is checked as well.
    DWORD instances = 0;
    if (pipe != INVALID_HANDLE_VALUE &&
        (!GetNamedPipeHandleStateW(pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0) ||
         instances != 1)) {
      CloseHandle(pipe);
      pipe = INVALID_HANDLE_VALUE;
    }
    if (pipe != INVALID_HANDLE_VALUE || Clock::now() >= deadline)
      return pipe;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

InstanceNames instance_names(std::string_view identifier, unsigned long session,
                             std::string_view user) {
  std::string id = escape(identifier);
  if (id.size() > kLongestIdentifier)
    id = stable_hash(identifier);
  const std::string user_key = escape(user);
  InstanceNames names;
  // The Local\ namespace is the session's own already.
  names.mutex = ascii_wide("Local\\" + id + ".instance." + user_key);
  names.pipe =
      ascii_wide("\\\\.\\pipe\\" + id + ".instance." + std::to_string(session) + "." + user_key);
  return names;
}

Result<InstanceClaim> claim_single_instance(const InstanceRequest& request) {
  InstancePlace place;
  place.identifier = request.identifier;
  place.action = request.action;
  place.actions = request.actions;
  return claim_single_instance(place);
}

Result<InstanceClaim> claim_single_instance(const InstancePlace& place) {
  const Clock::time_point deadline = Clock::now() + place.patience;
  std::optional<UserSid> user = UserSid::of_this_process();
  DWORD session = 0;
  if (!user || !ProcessIdToSessionId(GetCurrentProcessId(), &session))
    return InstanceClaim::first(nullptr);  // the system does not say who we are: on our own
  const InstanceNames names = instance_names(place.identifier, session, user->text());
  OwnerOnly security(*user);
  if (security.attributes() == nullptr)
    return InstanceClaim::first(nullptr);

  HANDLE mutex = CreateMutexW(security.attributes(), FALSE, names.mutex.c_str());
  if (mutex == nullptr)  // another user's object under this name: do not talk to it
    return InstanceClaim::first(nullptr);
  const std::string request = request_line(place.action);
  for (;;) {
    const DWORD owned = WaitForSingleObject(mutex, 0);
    if (owned == WAIT_OBJECT_0 || owned == WAIT_ABANDONED) {  // abandoned: a killed instance's
      HANDLE pipe = make_pipe(names, security, deadline);
      if (pipe == INVALID_HANDLE_VALUE) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        return InstanceClaim::first(nullptr);  // the name is held by another: on our own
      }
      auto server = serve_instance(mutex, pipe, *user, place.actions);
      if (!server)
        return server.error();
      return InstanceClaim::first(std::move(*server));
    }
    if (owned != WAIT_TIMEOUT) {
      std::string message = os_error("cannot wait for the instance mutex");
      CloseHandle(mutex);
      return make_error(message);
    }
    const Asked asked = ask_running_instance(names, *user, request, deadline);
    if (asked == Asked::answered || asked == Asked::not_ours) {
      CloseHandle(mutex);
      return asked == Asked::answered ? InstanceClaim::handed_over_to_running()
                                      : InstanceClaim::first(nullptr);
    }
    if (asked == Asked::refused) {
      CloseHandle(mutex);
      return make_error("the running instance refused the request \"" + place.action + "\"");
    }
    if (asked == Asked::no_answer || Clock::now() >= deadline) {
      CloseHandle(mutex);
      return make_error("an instance is running but did not take the hand-over");
    }
    // Held, but no pipe yet (it is starting) or no more (it is ending).
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace platform::os
