#include "platform/windows/app_icon.h"

#include "platform/windows/text.h"

namespace platform::windows {

SIZE large_icon_size() {
  const int width = GetSystemMetrics(SM_CXICON);
  const int height = GetSystemMetrics(SM_CYICON);
  return SIZE{width < 1 ? 32 : width, height < 1 ? 32 : height};
}

Result<OwnedIcon> load_application_icon(HMODULE module, WORD id) {
  if (module == nullptr)
    module = GetModuleHandleW(nullptr);
  const SIZE size = large_icon_size();
  // The group's image closest to that size; LR_DEFAULTCOLOR keeps its 32-bit colour and alpha.
  HANDLE image =
      LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, size.cx, size.cy, LR_DEFAULTCOLOR);
  if (image == nullptr)
    return make_error("no application icon " + std::to_string(id) + ": " + last_error_text());
  return OwnedIcon(static_cast<HICON>(image));
}

}  // namespace platform::windows
