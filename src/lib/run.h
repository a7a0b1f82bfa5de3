#pragma once
// The shell's entry: builds the context on its own thread, assembles the application and hands
// the main thread to the event loop. Never returns.

#include <functional>

#include "platform/base/result.h"
#include "platform/core/config.h"
#include "platform/core/log.h"
#include "platform/os/thread.h"

namespace tessamo {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// What start-up is made of, so that tests can run the same steps on another context.
struct Startup {
  std::function<platform::Result<platform::Context>()> build_context;
  platform::os::ThreadStarter start_thread = platform::os::start_thread;
  // The shell installs none; a test may, to read the diagnostics.
  platform::LogSink log_sink;
};

[[noreturn]] void run();
[[noreturn]] void run(Startup startup);

}  // namespace tessamo
