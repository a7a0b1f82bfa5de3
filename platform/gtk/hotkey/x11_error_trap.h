#pragma once
// Catches the X errors that one display's requests cause while a trap lives, instead of letting
// Xlib's process-wide handler report them (and, by default, end the process).
//
// No Xlib header here: Xlib's macros (Status, None, Bool) would leak into every includer.

#include <optional>
#include <string>

struct _XDisplay;  // Xlib's Display

namespace platform::hotkey::x11 {

struct XError {
  int code = 0;     // BadAccess, BadValue, ...
  int request = 0;  // major opcode of the failed request
  unsigned long serial = 0;
  std::string text;  // "BadAccess (attempt to access private resource denied)"
};

// Lives on the stack of the thread that makes the requests. Errors of other displays, or of
// requests sent before the trap was set, go on to the handler that was installed before.
class ErrorTrap {
 public:
  explicit ErrorTrap(_XDisplay* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has handled every request sent so far, then tells the first error
  // that any of the trapped requests caused.
  std::optional<XError> sync();

 private:
  friend struct TrapAccess;
  using AnyHandler = void (*)();

  _XDisplay* display_;
  unsigned long first_serial_;
  AnyHandler previous_;  // Xlib's XErrorHandler, kept without its Xlib type
  ErrorTrap* outer_;
  std::optional<XError> first_error_;
};

}  // namespace platform::hotkey::x11
