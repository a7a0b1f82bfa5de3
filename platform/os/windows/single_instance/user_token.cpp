/*
 * Reads the user's SID out of access tokens and compares it, and builds security attributes that
 * admit a single user. The two pipe checks reach the other end's token by different routes, one by
 * impersonating the client, the other through the server's process id, and both finish in
 * token_is, which copies the SID with UserSid::of_token. A query that fails on the way counts as
 * no match.
 */
#include "platform/os/windows/single_instance/user_token.h"

#include <sddl.h>

#include <cstdlib>

namespace platform::os {

namespace {

// Closes its handle at the end of the scope. Null and INVALID_HANDLE_VALUE both mean nothing to
// close, since Win32 calls differ in which one they return on failure. out() overwrites the handle
// without closing it, so pass it on only while empty.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }

 private:
  HANDLE handle_;
};

bool token_is(HANDLE token, const UserSid& user) {
  std::optional<UserSid> sid = UserSid::of_token(token);
  return sid && *sid == user;
}

}  // namespace

std::optional<UserSid> UserSid::of_token(HANDLE token) {
  DWORD size = 0;
  // Expected to fail: without a buffer the call just reports how many bytes are needed, as a SID
  // varies in length.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0)
    return std::nullopt;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
    return std::nullopt;
  // This pointer leads into `buffer`, so the SID has to be copied before the function returns.
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid))
    return std::nullopt;
  UserSid result;
  result.bytes_.resize(GetLengthSid(sid));
  if (!CopySid(static_cast<DWORD>(result.bytes_.size()), result.bytes_.data(), sid))
    return std::nullopt;
  return result;
}

std::optional<UserSid> UserSid::of_this_process() {
  Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out()))
    return std::nullopt;
  return of_token(token.get());
}

bool UserSid::operator==(const UserSid& other) const {
  return EqualSid(get(), other.get()) != FALSE;
}

std::string UserSid::text() const {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(get(), &text))
    return {};
  std::string result(text);
  // The system allocated the text with LocalAlloc, so it must go back through LocalFree.
  LocalFree(text);
  return result;
}

OwnerOnly::OwnerOnly(const UserSid& user) {
  // ACCESS_ALLOWED_ACE already holds the first DWORD of the SID, hence the subtraction: a 28-byte
  // SID needs 8 + 12 + 28 - 4 = 44 bytes.
  const DWORD size = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                        GetLengthSid(user.get()) - sizeof(DWORD));
  acl_.resize(size);
  auto* acl = reinterpret_cast<ACL*>(acl_.data());
  // The descriptor keeps a pointer to the list in acl_, and attributes_ points to the descriptor,
  // so this object must stay in place and outlive the calls that use it. The first step to fail
  // leaves ok_ false.
  ok_ = InitializeAcl(acl, size, ACL_REVISION) &&
        AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user.get()) &&
        InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
}

bool pipe_client_is(HANDLE pipe, const UserSid& user) {
  if (!ImpersonateNamedPipeClient(pipe))
    return false;
  Handle token;
  // As this process, not as the client: the client's token is read, never used.
  const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.out());
  // A thread that cannot stop impersonating must not go on.
  if (!RevertToSelf())
    std::abort();
  // `opened` is looked at after reverting, so a failed open does not leave the thread
  // impersonating.
  return opened && token_is(token.get(), user);
}

bool pipe_server_is(HANDLE pipe, const UserSid& user) {
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(pipe, &pid))
    return false;
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (process.get() == nullptr)
    return false;
  Handle token;
  if (!OpenProcessToken(process.get(), TOKEN_QUERY, token.out()))
    return false;
  return token_is(token.get(), user);
}

}  // namespace platform::os
