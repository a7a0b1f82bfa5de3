#pragma once
// A native window with its web view, as the shell and the plug-ins see it. The back-end
// implements it; every call is made on the main thread.

#include <optional>
#include <string>

#include "platform/base/result.h"
#include "platform/core/geometry.h"

namespace platform {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Status show() = 0;  // without taking the focus when the window cannot take it
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;  // focus and raise
  virtual Status set_outer_position(LogicalPosition position) = 0;
  // An error, no primary monitor, or its description.
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
};

enum class WindowEventKind {
  close_requested,  // the user or the system asks the window to close
  destroyed,
  focused,
  unfocused,
  moved,
  resized,
  scale_factor_changed,
};

struct WindowEvent {
  WindowEventKind kind;
};

// Identifies the web view a hook is called for.
struct WebviewRef {
  std::string label;
  std::string window_label;
};

}  // namespace platform
