#include "platform/os/program.h"

#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include "platform/os/windows/system_text.h"

namespace platform::os {

namespace {

// The longest path the system handles ("\\?\" form).
constexpr DWORD kLongestPath = 32768;

std::wstring executable_path_wide() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    // A path that did not fit is cut short to the whole buffer: try again with more room.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= kLongestPath)
      return {};
    path.resize(path.size() * 2);
  }
}

// The form a user reads: "C:\..." rather than "\\?\C:\...", "\\server\..." rather than
// "\\?\UNC\server\...".
std::wstring without_long_prefix(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\"))
    return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\"))
    return path.substr(4);
  return path;
}

std::wstring folded(std::wstring text) {
  for (wchar_t& c : text)
    c = static_cast<wchar_t>(std::towlower(c));
  for (wchar_t& c : text)
    if (c == L'/')
      c = L'\\';
  return text;
}

// Whether `path` is `folder` or inside it, compared as the file system does (without case).
bool is_inside(const std::wstring& path, std::wstring folder) {
  folder = folded(std::move(folder));
  while (!folder.empty() && folder.back() == L'\\')
    folder.pop_back();
  if (folder.empty())
    return false;
  const std::wstring file = folded(path);
  return file.starts_with(folder + L"\\");
}

std::wstring string_value(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
    return {};
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS)
    return {};
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0')
    value.pop_back();
  return value;
}

bool dword_value(HKEY key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
             ERROR_SUCCESS &&
         type == REG_DWORD && value != 0;
}

// An installer registers what it installed under the system's list of programs, per user or for
// the machine: the entry names the program, where it is, and whether Windows Installer put it
// there. The entry whose name is one of `names` and whose folder holds `executable` tells.
std::optional<std::string> installed_as(const std::vector<std::wstring>& names,
                                        const std::wstring& executable) {
  static constexpr wchar_t kUninstall[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  struct Place {
    HKEY root;
    REGSAM view;
  };
  const Place places[] = {{HKEY_CURRENT_USER, 0},
                          {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
                          {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}};
  for (const Place& place : places) {
    HKEY list = nullptr;
    if (RegOpenKeyExW(place.root, kUninstall, 0, KEY_READ | place.view, &list) != ERROR_SUCCESS)
      continue;
    std::optional<std::string> kind;
    wchar_t subkey[256];
    for (DWORD i = 0; !kind; ++i) {
      DWORD length = static_cast<DWORD>(std::size(subkey));
      const LSTATUS listed =
          RegEnumKeyExW(list, i, subkey, &length, nullptr, nullptr, nullptr, nullptr);
      if (listed == ERROR_NO_MORE_ITEMS)
        break;
      if (listed != ERROR_SUCCESS)
        continue;
      HKEY entry = nullptr;
      if (RegOpenKeyExW(list, subkey, 0, KEY_READ | place.view, &entry) != ERROR_SUCCESS)
        continue;
      const std::wstring shown = folded(string_value(entry, L"DisplayName"));
      bool named = false;
      for (const std::wstring& name : names)
        named = named || shown == name;
      if (named && is_inside(executable, string_value(entry, L"InstallLocation")))
        kind = dword_value(entry, L"WindowsInstaller") ? "msi" : "nsis";
      RegCloseKey(entry);
    }
    RegCloseKey(list);
    if (kind)
      return kind;
  }
  return std::nullopt;
}

}  // namespace

std::string executable_path() {
  return windows::narrow(without_long_prefix(executable_path_wide()));
}

std::optional<std::string> package_kind(std::span<const std::string> package_names) {
  const std::wstring executable = without_long_prefix(executable_path_wide());
  if (executable.empty())
    return std::nullopt;
  std::vector<std::wstring> names;
  for (const std::string& name : package_names) {
    if (auto wide = windows::widen(name); wide && !wide->empty())
      names.push_back(folded(*wide));
  }
  if (names.empty())
    return std::nullopt;
  return installed_as(names, executable);
}

}  // namespace platform::os
