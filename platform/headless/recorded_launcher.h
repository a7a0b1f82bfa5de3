#pragma once
// A desktop that only takes notes: what the application handed it, in order, answered at once.

#include <optional>
#include <string>
#include <vector>

#include "platform/core/desktop_launcher.h"

namespace platform::headless {

struct Launched {
  std::string how;  // "open_address", "open_file" or "reveal_file"
  std::string target;
  bool operator==(const Launched&) const = default;
};

class RecordedLauncher final : public DesktopLauncher {
 public:
  void open_address(const std::string& address, Done done) override {
    take("open_address", address, done);
  }
  void open_file(const std::string& path, Done done) override { take("open_file", path, done); }
  void reveal_file(const std::string& path, Done done) override { take("reveal_file", path, done); }

  // The record.
  std::vector<Launched> launched;
  // What the test sets up: every hand-over fails with this text (and is still noted).
  std::optional<std::string> failure;

 private:
  void take(const char* how, const std::string& target, const Done& done) {
    launched.push_back({how, target});
    if (failure)
      done(make_error(*failure));
    else
      done(ok_status());
  }
};

}  // namespace platform::headless
