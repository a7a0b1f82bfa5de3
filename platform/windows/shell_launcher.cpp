#include "platform/windows/shell_launcher.h"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "platform/url/url.h"
#include "platform/windows/text.h"

namespace platform::windows {
namespace {

// Shell handlers may be COM objects: the calling thread needs an apartment. The back-end's main
// thread usually has one already; otherwise one is made for the call.
class ComApartment {
 public:
  ComApartment()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_))
      CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

Status shell_execute(const std::wstring& target) {
  ComApartment apartment;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No dialog of the shell's own (an unknown association, say): the error comes back instead.
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = nullptr;  // the default verb of the association
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info))
    return make_error(last_error_text());
  return ok_status();
}

}  // namespace

void ShellLauncher::open_address(const std::string& address, Done done) {
  const auto parsed = url::Url::parse(address);
  // A file: address would run a program as readily as open a document; files go through
  // open_file.
  if (!parsed || parsed->scheme().size() < 2 || parsed->scheme() == "file") {
    done(make_error("not an address to open: \"" + address + "\""));
    return;
  }
  done(shell_execute(widen(address)));
}

void ShellLauncher::open_file(const std::string& path, Done done) {
  const std::wstring wide = widen(path);
  if (wide.empty() || PathIsRelativeW(wide.c_str())) {
    done(make_error("not an absolute path: \"" + path + "\""));
    return;
  }
  done(shell_execute(wide));
}

void ShellLauncher::reveal_file(const std::string& path, Done done) {
  const std::wstring wide = widen(path);
  if (wide.empty() || PathIsRelativeW(wide.c_str())) {
    done(make_error("not an absolute path: \"" + path + "\""));
    return;
  }
  ComApartment apartment;
  PIDLIST_ABSOLUTE item = nullptr;
  HRESULT result = SHParseDisplayName(wide.c_str(), nullptr, &item, 0, nullptr);
  if (SUCCEEDED(result)) {
    result = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    CoTaskMemFree(item);
  }
  if (FAILED(result)) {
    done(make_error(hresult_text(result)));
    return;
  }
  done(ok_status());
}

}  // namespace platform::windows
