#pragma once
// Who a process or a pipe's other end is, as the system records it: the user's SID from a token.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::os {

// A user's SID, copied out of a token.
class UserSid {
 public:
  // The user this process runs as; none when the system does not say.
  static std::optional<UserSid> of_this_process();
  static std::optional<UserSid> of_token(HANDLE token);

  PSID get() const { return const_cast<BYTE*>(bytes_.data()); }
  bool operator==(const UserSid& other) const;
  std::string text() const;  // S-1-5-21-...

 private:
  std::vector<BYTE> bytes_;
};

// A security descriptor whose only entry gives `user` every access: the objects made with it
// are closed to everyone else, administrators and services included.
class OwnerOnly {
 public:
  explicit OwnerOnly(const UserSid& user);
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;
  // Null when the descriptor could not be made: then nothing should be made with it.
  SECURITY_ATTRIBUTES* attributes() { return ok_ ? &attributes_ : nullptr; }

 private:
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ok_ = false;
};

// The pipe's client, from the token it connected with (the server impersonates it, at most at
// the identification level the client allowed, and reverts at once). The server must have read
// from the pipe first. False when the system does not say.
bool pipe_client_is(HANDLE pipe, const UserSid& user);
// The pipe's server process, from its token. False when the system does not say.
bool pipe_server_is(HANDLE pipe, const UserSid& user);

}  // namespace platform::os
