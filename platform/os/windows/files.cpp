#include "platform/os/files.h"

// windows.h first: the others build on its types.
#include <windows.h>

#include <bcrypt.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/windows/system_text.h"

namespace platform::os::files {

namespace {

using windows::narrow;
using windows::system_words;

Outcome failure(DWORD error) {
  Problem problem = Problem::other;
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      problem = Problem::taken;
      break;
    case ERROR_NOT_SAME_DEVICE:
      problem = Problem::cross_device;
      break;
    case ERROR_WRITE_PROTECT:
      problem = Problem::read_only;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      problem = Problem::no_permission;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      problem = Problem::no_space;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      problem = Problem::missing;
      break;
    default:
      break;
  }
  return {problem, system_words(error)};
}

Outcome last_failure() {
  return failure(GetLastError());
}

Outcome unsupported(DWORD error) {
  return {Problem::unsupported, system_words(error)};
}

// A name that is not valid UTF-8 names no file: refused rather than turned into another name.
Outcome bad_name() {
  return failure(ERROR_INVALID_NAME);
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// The path as the wide-character calls take it. Past the classic length limit only the "\\?\"
// form reaches the file system, and that form is taken literally: the path is made absolute and
// normalized first (separators, "." and "..").
std::optional<std::wstring> native(const std::string& path) {
  std::optional<std::wstring> wide = windows::widen(path);
  if (!wide || wide->size() < MAX_PATH - 12 || wide->starts_with(L"\\\\?\\"))
    return wide;
  const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (needed == 0)
    return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed)
    return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos)
    return ".";
  return path.substr(0, slash + (slash == 0 || (slash == 2 && path[1] == ':') ? 1 : 0));
}

std::string join(const std::string& folder, std::string_view name) {
  if (folder.empty() || is_separator(folder.back()))
    return folder + std::string(name);
  return folder + "\\" + std::string(name);
}

// Closes a handle when it goes.
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle own(HANDLE handle) {
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// A few random characters for a new name, from the system's generator.
std::string random_suffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8] = {};
  BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  std::string suffix;
  for (unsigned char byte : bytes)
    suffix.push_back(kAlphabet[byte % (sizeof kAlphabet - 1)]);
  return suffix;
}

constexpr int kNameAttempts = 100;

// Copies everything from `in` to `out` and writes it through; 0 or the error of the failure.
DWORD copy_contents(HANDLE in, HANDLE out) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return GetLastError();
    if (got == 0)
      break;
    for (DWORD done = 0; done < got;) {
      DWORD put = 0;
      if (!WriteFile(out, buffer.data() + done, got - done, &put, nullptr))
        return GetLastError();
      done += put;
    }
  }
  // A full disk (or a network share going away) may show only here.
  if (!FlushFileBuffers(out))
    return GetLastError();
  return 0;
}

Handle open_source(const std::wstring& from) {
  // Handles are not inherited by child processes unless asked for: no flag needed for that.
  return own(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// CREATE_NEW: fails when anything has the name, a dangling symbolic link included.
Handle create_new(const std::wstring& to) {
  return own(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr));
}

// Fills the new file `out` (at `path`) from `in`; on failure removes it. Closes `out`.
Outcome fill_new_file(HANDLE in, Handle out, const std::wstring& path) {
  DWORD error = copy_contents(in, out.get());
  if (!CloseHandle(out.release()) && error == 0)
    error = GetLastError();
  if (error != 0) {
    DeleteFileW(path.c_str());
    return failure(error);
  }
  return {};
}

// A security descriptor that lets only the current user in: a protected list (nothing inherited
// from the parent) with one entry, inherited by what is made inside.
struct OwnOnly {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ~OwnOnly() {
    if (descriptor)
      LocalFree(descriptor);
  }
};

bool own_only(OwnOnly& out) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
    return false;
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return false;
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
    return false;
  const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")";
  LocalFree(sid);
  return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &out.descriptor, nullptr) != 0;
}

}  // namespace

bool has_entry(const std::string& path) {
  const std::optional<std::wstring> wide = native(path);
  // The attributes of a symbolic link (or junction) are its own, so a link pointing nowhere is
  // an entry too.
  return wide && GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
}

Outcome make_folders(const std::string& path) {
  if (path.empty())
    return failure(ERROR_PATH_NOT_FOUND);
  if (!windows::widen(path))
    return bad_name();
  // Where the folders start: after "C:\", or after "\\server\share\" for a share.
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':')
    start = 2;
  else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    start = path.find_first_of("/\\", 2);
    start = start == std::string::npos ? path.size() : path.find_first_of("/\\", start + 1);
    if (start == std::string::npos)
      start = path.size();
  }
  for (size_t end = path.find_first_of("/\\", start + 1);;
       end = path.find_first_of("/\\", end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (prefix.size() > start && !is_separator(prefix.back())) {
      const std::wstring wide = *native(prefix);
      if (!CreateDirectoryW(wide.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        // A drive's root or an existing folder answer "access denied" or "exists": both fine.
        if (attributes == INVALID_FILE_ATTRIBUTES)
          return failure(error);
      }
    }
    if (end == std::string::npos)
      break;
  }
  const DWORD attributes = GetFileAttributesW(native(path)->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return last_failure();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return failure(ERROR_DIRECTORY);
  return {};
}

std::optional<std::string> make_private_folder(const std::string& parent, std::string_view prefix) {
  OwnOnly security;
  if (!own_only(security))
    return std::nullopt;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, security.descriptor, FALSE};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string folder = join(parent, std::string(prefix) + random_suffix());
    const std::optional<std::wstring> wide = native(folder);
    if (!wide)
      return std::nullopt;
    if (CreateDirectoryW(wide->c_str(), &attributes))
      return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return std::nullopt;
  }
  return std::nullopt;
}

void remove_private_folder(const std::string& folder) {
  const std::optional<std::wstring> wide = native(folder);
  if (!wide)
    return;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((*wide + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring_view name = entry.cFileName;
      if (name != L"." && name != L"..")
        DeleteFileW((*wide + L"\\" + entry.cFileName).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(wide->c_str());
}

void remove_file(const std::string& path) {
  if (const std::optional<std::wstring> wide = native(path))
    DeleteFileW(wide->c_str());
}

Outcome link_exclusively(const std::string& from, const std::string& to) {
  const std::optional<std::wstring> source = native(from), target = native(to);
  if (!source || !target)
    return bad_name();
  // A new name for the same file: refused when anything has that name.
  if (!CreateHardLinkW(target->c_str(), source->c_str(), nullptr)) {
    const DWORD error = GetLastError();
    // FAT and exFAT, and some network shares, make no hard links.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_TOO_MANY_LINKS || error == ERROR_CALL_NOT_IMPLEMENTED)
      return unsupported(error);
    return failure(error);
  }
  DeleteFileW(source->c_str());
  return {};
}

Outcome rename_exclusively(const std::string& from, const std::string& to) {
  const std::optional<std::wstring> source = native(from), target = native(to);
  if (!source || !target)
    return bad_name();
  // Without MOVEFILE_REPLACE_EXISTING the rename refuses an existing name; without
  // MOVEFILE_COPY_ALLOWED it never turns into a copy across volumes.
  if (!MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED)
      return unsupported(error);
    return failure(error);
  }
  return {};
}

Outcome copy_exclusively(const std::string& from, const std::string& to) {
  const std::optional<std::wstring> source = native(from), target = native(to);
  if (!source || !target)
    return bad_name();
  Handle in = open_source(*source);
  if (!in)
    return last_failure();
  Handle out = create_new(*target);
  if (!out)
    return last_failure();
  return fill_new_file(in.get(), std::move(out), *target);
}

HiddenCopy copy_to_hidden(const std::string& from, const std::string& folder,
                          std::string_view prefix) {
  const std::optional<std::wstring> source = native(from);
  if (!source)
    return {{}, bad_name()};
  Handle in = open_source(*source);
  if (!in)
    return {{}, last_failure()};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string path = join(folder, std::string(prefix) + random_suffix());
    const std::optional<std::wstring> target = native(path);
    if (!target)
      return {{}, bad_name()};
    // The new file takes the folder's permissions, as any file made there: those of the
    // private staging folder would lock the user out of the report.
    Handle out = create_new(*target);
    if (!out) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        continue;
      return {{}, failure(error)};
    }
    Outcome filled = fill_new_file(in.get(), std::move(out), *target);
    if (!filled)
      return {{}, filled};
    return {path, {}};
  }
  return {{}, failure(ERROR_FILE_EXISTS)};
}

Outcome copy_replacing(const std::string& from, const std::string& to, std::string_view prefix) {
  const std::optional<std::wstring> target = native(to);
  if (!target)
    return bad_name();
  HiddenCopy copy = copy_to_hidden(from, folder_of(to), prefix);
  if (!copy.outcome)
    return copy.outcome;
  const std::wstring hidden = *native(copy.path);
  if (!MoveFileExW(hidden.c_str(), target->c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Outcome failed = last_failure();
    DeleteFileW(hidden.c_str());
    return failed;
  }
  return {};
}

}  // namespace platform::os::files
