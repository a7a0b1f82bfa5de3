#pragma once
// The program's own icon, from its resources: the icon group that the system shows for the
// program (Explorer, the task bar), loaded at the size the system uses for window icons.

#include <windows.h>

#include <memory>
#include <type_traits>

#include "platform/base/result.h"

namespace platform::windows {

// The resource identifier of a program's application icon group (IDI_APPLICATION's number).
inline constexpr WORD kApplicationIconResource = 32512;

// The system's large-icon size (SM_CXICON by SM_CYICON); a side it reports below 1 counts as 32.
SIZE large_icon_size();

struct IconDeleter {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// Icon group `id` of `module` (the running program when null) at large_icon_size(). None there,
// or not loadable: the system's error text; windows then get no icon of their own.
Result<OwnedIcon> load_application_icon(HMODULE module = nullptr,
                                        WORD id = kApplicationIconResource);

}  // namespace platform::windows
