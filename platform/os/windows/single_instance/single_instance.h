#pragma once
// The single instance on Windows: where it is looked for, and the claim there.
//
// One running instance of an application per user and session. A named mutex in the session's
// own namespace (Local\), named after the application and the user's SID, decides who is first:
// its owner. Ownership goes with the process, so a killed instance leaves an abandoned mutex,
// which the next start simply takes. The first serves a named pipe (one instance of the name
// only, local clients only, open to this user alone); a later start finds the mutex owned,
// connects, hands over its request and ends.
//
// Only the same user may hand over: the running instance asks the system for the client's token
// (it impersonates the client at the identification level only) and the later start for the
// server process's token, and each compares the user's SID with its own.
//
// The request is one line each way, as on the POSIX side: "activate" or "action NAME", answered
// with "ok" once the running instance has acted, or "refused". Hand-overs and diagnostics reach
// the handlers through a message-only window of the claiming thread, which must run a message
// loop (as the system hot keys' window needs too).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/single_instance.h"

namespace platform::os {

// The system's names for one place.
struct InstanceNames {
  std::wstring mutex;  // in the session's namespace: Local\...
  std::wstring pipe;   // \\.\pipe\... (pipe names are machine-wide: the session is in the name)
};

// `session` is the session number, `user` the user's SID in its text form (S-1-5-21-...). Two
// identifiers, sessions or users never give the same names.
InstanceNames instance_names(std::string_view identifier, unsigned long session,
                             std::string_view user);

// Where to look, spelled out.
struct InstancePlace {
  std::string identifier;  // the application's reverse-DNS identifier
  // How long a running instance may take to answer (it may still be starting).
  std::chrono::milliseconds patience = std::chrono::seconds(10);
  // What this start asks a running instance for: empty to bring it forward, else an action.
  std::string action = {};
  // The actions this instance runs for later starts, when it is the first (lower-case words
  // and '-').
  std::vector<std::string> actions = {};
};

// Main thread, before the event loop runs, for this process's user and session. An error means
// that an instance holds the place but did not take the hand-over in time, or refused it.
Result<InstanceClaim> claim_single_instance(const InstancePlace& place);

}  // namespace platform::os
