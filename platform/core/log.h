#pragma once
// The logging facade: records carry a target and a level and go to the sink installed when the
// application is built. Without a sink nothing is written anywhere. The sink is fixed before any
// thread starts, so records may be written from every thread without a lock here.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { error, warn, info, debug, trace };

struct LogRecord {
  std::string_view target;
  LogLevel level;
  std::string_view message;
};

using LogSink = std::function<void(const LogRecord&)>;

class Logger {
 public:
  Logger() = default;
  explicit Logger(LogSink sink) : sink_(std::move(sink)) {}

  bool has_sink() const { return static_cast<bool>(sink_); }
  void log(LogLevel level, std::string_view target, std::string_view message) const {
    if (sink_)
      sink_(LogRecord{target, level, message});
  }
  void error(std::string_view target, std::string_view message) const {
    log(LogLevel::error, target, message);
  }
  void warn(std::string_view target, std::string_view message) const {
    log(LogLevel::warn, target, message);
  }
  void info(std::string_view target, std::string_view message) const {
    log(LogLevel::info, target, message);
  }
  void debug(std::string_view target, std::string_view message) const {
    log(LogLevel::debug, target, message);
  }

 private:
  LogSink sink_;
};

}  // namespace platform
