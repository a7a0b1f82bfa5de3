#pragma once
// A stand-in application for the plug-ins' tests: it records what the plug-ins send and log,
// and serializes every payload as the real bridge does, so a payload that cannot be sent shows.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/app.h"
#include "platform/core/command.h"

namespace platform::testing {

class RecordingApp : public App {
 public:
  struct Emitted {
    std::string target;  // empty: every web view
    std::string event;
    std::string payload;  // as serialized
  };
  struct Logged {
    LogLevel level;
    std::string target;
    std::string message;
  };

  RecordingApp()
      : logger_([this](const LogRecord& record) {
          std::lock_guard lock(mutex_);
          logs_.push_back({record.level, std::string(record.target), std::string(record.message)});
          changed_.notify_all();
        }) {}

  Context& mutable_context() { return context_; }
  void fail_emits(std::string message) {
    std::lock_guard lock(mutex_);
    emit_failure_ = std::move(message);
  }

  std::vector<Emitted> emits() const {
    std::lock_guard lock(mutex_);
    return emits_;
  }
  std::vector<Logged> logs() const {
    std::lock_guard lock(mutex_);
    return logs_;
  }

  // Waits until at least `count` events were sent; returns what was sent by then.
  std::vector<Emitted> wait_for_emits(std::size_t count,
                                      std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return emits_.size() >= count; });
    return emits_;
  }
  // Waits for a log record whose message contains `text`.
  bool wait_for_log(const std::string& text,
                    std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const Logged& record : logs_) {
        if (record.message.find(text) != std::string::npos)
          return true;
      }
      return false;
    });
  }

  const Context& context() const override { return context_; }
  const Logger& logger() const override { return logger_; }
  Result<Window*> build_window(const WindowDefinition&, WindowHooks) override {
    return make_error("no windows in this test");
  }
  Window* get_window(std::string_view) override { return nullptr; }
  std::vector<Window*> windows() override { return {}; }
  Plugin* plugin(std::string_view) override { return nullptr; }
  Status emit(std::string_view event, const Json& payload) override {
    return record("", event, payload);
  }
  Status emit_to(std::string_view target, std::string_view event, const Json& payload) override {
    return record(target, event, payload);
  }
  void post(std::function<void()>) override {}
  void request_exit(int) override {}
  Result<std::string> user_folder(const Json&) override { return make_error("unknown path"); }
  Result<std::unique_ptr<hotkey::HotkeyBackend>> open_hotkeys(
      hotkey::HotkeyBackend::Handler) override {
    return make_error("no hot keys here");
  }

 private:
  Status record(std::string_view target, std::string_view event, const Json& payload) {
    std::string text;
    try {
      text = payload.dump();
    } catch (const std::exception& e) {
      return make_error(e.what());
    }
    std::lock_guard lock(mutex_);
    if (!emit_failure_.empty())
      return make_error(emit_failure_);
    emits_.push_back({std::string(target), std::string(event), std::move(text)});
    changed_.notify_all();
    return ok_status();
  }

  Context context_;
  Logger logger_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Emitted> emits_;
  std::vector<Logged> logs_;
  std::string emit_failure_;
};

// Runs a command on a plug-in and returns its answer, which must come at once.
template <typename P>
CommandResult invoke_now(P& plugin, App& app, std::string_view command, Json args,
                         const access::Scope* scope = nullptr, Caller caller = {}) {
  Invocation invocation;
  invocation.command = std::string(command);
  invocation.args = std::move(args);
  invocation.scope = scope;
  invocation.caller = std::move(caller);
  std::optional<CommandResult> answer;
  Reply reply = [&](CommandResult result) { answer.emplace(std::move(result)); };
  const bool known = plugin.handle_command(app, command, invocation, reply);
  if (!known)
    return make_error("unknown command");
  if (!answer)
    return make_error("no answer yet");
  return std::move(*answer);
}

}  // namespace platform::testing
