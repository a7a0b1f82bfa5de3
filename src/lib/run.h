#pragma once
// The shell's entry: builds the context on its own thread, assembles the application and hands
// the main thread to the event loop. Never returns.

#include <functional>

#include "platform/base/result.h"
#include "platform/core/config.h"
#include "platform/core/log.h"
#include "platform/core/thread.h"

namespace tessamo {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// What start-up is made of, so that tests can run the same steps on another context.
struct Startup {
  std::function<platform::Result<platform::Context>()> build_context;
  platform::ThreadStarter start_thread = platform::start_thread;
  // The shell installs none; a test may, to read the diagnostics.
  platform::LogSink log_sink;
  // Started as `tessamo --quick`: the running shell shows the quick bar as on a press of the
  // shortcut; without one, this start is the shell and does so once it is set up.
  bool quick = false;
};

// How the executable runs the shell with its built-in context.
struct RunOptions {
  bool quick = false;  // as Startup::quick
};

[[noreturn]] void run();
[[noreturn]] void run(const RunOptions& options);
[[noreturn]] void run(Startup startup);

}  // namespace tessamo
