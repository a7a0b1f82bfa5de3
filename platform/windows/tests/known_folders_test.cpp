// The Downloads known folder, moved by the test where the user could move it (Explorer's
// Location tab does the same, through the known folder manager), and put back afterwards.

#include "platform/windows/known_folders.h"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/text.h"

namespace platform::windows {
namespace {

std::wstring current_downloads() {
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DONT_VERIFY, nullptr, &path)))
    return {};
  std::wstring copy = path;
  CoTaskMemFree(path);
  return copy;
}

std::wstring temp_folder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring path(buffer, length);
  if (!path.empty() && path.back() == L'\\')
    path.pop_back();
  return path;
}

// IKnownFolder::SetPath: what SHSetKnownFolderPath does (which Wine lacks).
HRESULT set_downloads(const std::wstring& path) {
  IKnownFolderManager* manager = nullptr;
  HRESULT result = CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IKnownFolderManager, reinterpret_cast<void**>(&manager));
  if (FAILED(result))
    return result;
  IKnownFolder* folder = nullptr;
  result = manager->GetFolder(FOLDERID_Downloads, &folder);
  if (SUCCEEDED(result)) {
    result = folder->SetPath(0, path.c_str());
    folder->Release();
  }
  manager->Release();
  return result;
}

class DownloadsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    original_ = current_downloads();
    ASSERT_FALSE(original_.empty());
    // Wine reuses small process numbers: the tick count keeps runs apart.
    base_ = temp_folder() + L"\\downloads-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr)) << last_error_text();
  }
  void TearDown() override {
    if (!original_.empty()) {
      set_downloads(original_);
      EXPECT_EQ(current_downloads(), original_);
    }
    // Only what the test made, one empty folder at a time and never recursively: under Wine a
    // known folder may be a link to a Unix folder, which a recursive removal would empty.
    for (auto made = made_.rbegin(); made != made_.rend(); ++made)
      RemoveDirectoryW(made->c_str());
    RemoveDirectoryW(base_.c_str());
    CoUninitialize();
  }
  void move_to(const std::wstring& path) {
    ASSERT_EQ(set_downloads(path), S_OK);
    ASSERT_EQ(current_downloads(), path);
  }

  void make_folder(const std::wstring& path) {
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << last_error_text();
    made_.push_back(path);
  }

  std::wstring original_;
  std::wstring base_;
  std::vector<std::wstring> made_;
};

TEST_F(DownloadsFolder, IsWhereverTheUserPutIt) {
  // Names that a code page could not carry: the answer is UTF-8, whole.
  for (const std::wstring name : {L"Downloads", L"Befunde f\u00FCr 2024", L"\u5831\u544A"}) {
    const std::wstring folder = base_ + L"\\" + name;
    make_folder(folder);
    move_to(folder);
    const auto found = downloads_folder();
    ASSERT_TRUE(found.ok()) << found.error().message;
    EXPECT_EQ(*found, narrow(folder));
    EXPECT_NE(found->back(), '\\');
  }
}

}  // namespace
}  // namespace platform::windows
