#pragma once
// A private X session for one test: Xvfb on a free display with openbox on it, a connection of
// the test's own for checks, and xdotool for key presses through XTest. Everything started here
// is stopped when the session goes away.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/result.h"

struct _XDisplay;  // Xlib's Display

namespace hotkey_test {

class XSession {
 public:
  static platform::Result<std::unique_ptr<XSession>> start();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& display_name() const { return name_; }
  // The test's own connection: another client than the service under test.
  _XDisplay* display() const { return display_; }

  // Runs `xdotool <args...>` against this display and waits for it to end.
  platform::Status xdotool(const std::vector<std::string>& args) const;
  // Runs a tool with DISPLAY set to this display and waits for it to end.
  platform::Status run(const std::vector<std::string>& argv) const;

 private:
  XSession() = default;
  pid_t xvfb_ = -1;
  pid_t openbox_ = -1;
  std::string name_;
  _XDisplay* display_ = nullptr;
};

}  // namespace hotkey_test
