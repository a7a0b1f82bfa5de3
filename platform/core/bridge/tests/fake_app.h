#pragma once
// An App that has no windows and records nothing: the router and the families under test only
// pass it through to the handlers.

#include "platform/core/app.h"

namespace platform::bridge::testing_support {

class FakeApp final : public App {
 public:
  const Context& context() const override { return context_; }
  const Logger& logger() const override { return logger_; }
  Result<Window*> build_window(const WindowDefinition&, WindowHooks) override {
    return make_error("no windows here");
  }
  Window* get_window(std::string_view) override { return nullptr; }
  std::vector<Window*> windows() override { return {}; }
  Plugin* plugin(std::string_view) override { return nullptr; }
  Status emit(std::string_view, const Json&) override { return ok_status(); }
  Status emit_to(std::string_view, std::string_view, const Json&) override { return ok_status(); }
  void post(std::function<void()> task) override { task(); }
  void request_exit(int) override {}
  Result<std::string> user_folder(const Json&) override { return make_error("unknown path"); }
  Result<std::unique_ptr<hotkey::HotkeyBackend>> open_hotkeys(
      hotkey::HotkeyBackend::Handler) override {
    return make_error("no hot keys here");
  }

 private:
  Context context_;
  Logger logger_;
};

// Collects the one answer that a Reply must get.
struct Answer {
  int calls = 0;
  std::optional<CommandResult> result;
  Reply reply() {
    return [this](CommandResult r) {
      ++calls;
      result.emplace(std::move(r));
    };
  }
  bool ok() const { return result && result->ok(); }
  std::string error() const { return result && !result->ok() ? result->error().message : ""; }
  // The error's code name, "" on success.
  std::string code() const {
    return result && !result->ok() ? std::string(error_code_name(result->error().code)) : "";
  }
  Json value() const { return result && result->ok() ? result->value() : Json("<no value>"); }
};

}  // namespace platform::bridge::testing_support
