#include "platform/gtk/hotkey/x11_error_trap.h"

#include <X11/Xlib.h>

namespace platform::hotkey::x11 {
namespace {

// Xlib calls its error handler with no user data, so the handler can only find the trap through
// something outside it. One pointer per thread to the innermost trap is all that is kept; it is
// set and cleared by the traps themselves and only on their own thread.
thread_local ErrorTrap* innermost_trap = nullptr;

}  // namespace

struct TrapAccess {
  static int on_error(Display* display, XErrorEvent* error) {
    ErrorTrap* outermost = nullptr;
    for (ErrorTrap* trap = innermost_trap; trap != nullptr; trap = trap->outer_) {
      if (trap->display_ == display && error->serial >= trap->first_serial_) {
        if (!trap->first_error_) {
          char text[256] = {};
          XGetErrorText(display, error->error_code, text, sizeof text);
          trap->first_error_ = XError{error->error_code, error->request_code, error->serial, text};
        }
        return 0;
      }
      outermost = trap;
    }
    // Not ours: the handler that was there before the first trap decides.
    if (outermost != nullptr && outermost->previous_ != nullptr)
      return reinterpret_cast<XErrorHandler>(outermost->previous_)(display, error);
    return 0;
  }
};

ErrorTrap::ErrorTrap(Display* display)
    : display_(display),
      first_serial_(NextRequest(display)),
      previous_(reinterpret_cast<AnyHandler>(XSetErrorHandler(&TrapAccess::on_error))),
      outer_(innermost_trap) {
  innermost_trap = this;
}

ErrorTrap::~ErrorTrap() {
  // Errors of requests still in flight would reach the restored handler; catch them here.
  XSync(display_, False);
  innermost_trap = outer_;
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

std::optional<XError> ErrorTrap::sync() {
  XSync(display_, False);
  return first_error_;
}

}  // namespace platform::hotkey::x11
