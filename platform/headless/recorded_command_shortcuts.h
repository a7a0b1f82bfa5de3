#pragma once
// A desktop's custom shortcuts that only takes notes: what the application added, in order.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/hotkey/command_shortcuts.h"

namespace platform::headless {

struct AddedShortcut {
  std::string name;
  std::string command;
  hotkey::Shortcut shortcut;
};

class RecordedCommandShortcuts final : public hotkey::CommandShortcuts {
 public:
  std::string desktop() const override { return "Desktop"; }
  bool runs(const std::string& command) const override {
    return std::any_of(added.begin(), added.end(),
                       [&](const AddedShortcut& a) { return a.command == command; });
  }
  Status add(const std::string& name, const std::string& command,
             const hotkey::Shortcut& shortcut) override {
    if (failure)
      return make_error(*failure);
    added.push_back({name, command, shortcut});
    return ok_status();
  }

  // The record, which a test may also fill first (the user's own shortcuts).
  std::vector<AddedShortcut> added;
  // What the test sets up: adding fails with this text.
  std::optional<std::string> failure;
};

}  // namespace platform::headless
