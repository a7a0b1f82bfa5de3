#pragma once
// What the desktop does with what the application hands it: an address goes to the default
// handler of its scheme, a file to its default application, and a file can be shown in the
// file manager. A back-end offers one (GTK: GIO and org.freedesktop.FileManager1).
//
// Main thread. `done` is called once, on the main thread, when the desktop has taken it or
// failed to; its error text is the desktop's own.

#include <functional>
#include <string>

#include "platform/base/result.h"

namespace platform {

class DesktopLauncher {
 public:
  using Done = std::function<void(Status)>;

  virtual ~DesktopLauncher() = default;

  // `address` is a serialized URL, handed over as it is.
  virtual void open_address(const std::string& address, Done done) = 0;
  // `path` is absolute.
  virtual void open_file(const std::string& path, Done done) = 0;
  virtual void reveal_file(const std::string& path, Done done) = 0;
};

}  // namespace platform
