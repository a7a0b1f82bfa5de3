#pragma once
// Asking the user where to save a file: the desktop's save dialog, which asks before it lets
// the user pick a file that exists. The answer comes on the main thread.

#include <functional>
#include <optional>
#include <string>

namespace platform {

struct SaveDialog {
  std::string title;
  std::string suggested_name;  // the file name filled in
  std::string parent;          // label of the window the dialog belongs to; empty: none
};

// The path the user chose, or nothing when the dialog was cancelled or could not be shown.
using SaveDialogDone = std::function<void(std::optional<std::string> path)>;

}  // namespace platform
