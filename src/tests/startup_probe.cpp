// Runs the shell's start-up on a context that differs from the built-in one in one way, so that
// the end-to-end tests can see each fatal stop of the real start-up code.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "src/lib/context.h"
#include "src/lib/run.h"
#include "src/site_address.h"
#include "tessamo_config_data.h"

namespace {

using platform::Context;
using platform::Result;

// The starting point for the cases that alter one thing. Every call builds a new context, so a
// caller may change its result without touching another's.
Result<Context> built_in() {
  return tessamo::build_context(
      {tessamo::config::tessamo_conf(), tessamo::built_in_site_address(), {}, false});
}

// Gives every window the same label, so with "Main" none is left that matches "main": the set-up
// compares labels exactly, case included. A failed build is handed on with its error.
Result<Context> relabel_main(const char* label) {
  auto context = built_in();
  if (!context)
    return context;
  for (auto& w : context->config.windows)
    w.label = label;
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument this is empty, matches no case and ends in the usage message.
  std::string_view which = argc > 1 ? argv[1] : "";
  tessamo::Startup startup;
  startup.build_context = built_in;
  if (which == "no-main") {
    startup.build_context = [] {
      auto context = built_in();
      // With no windows left, the set-up's search for "main" finds nothing and stops the start.
      if (context)
        context->config.windows.clear();
      return context;
    };
  } else if (which == "only-Main") {
    startup.build_context = [] { return relabel_main("Main"); };
  } else if (which == "frontend-folder") {
    startup.build_context = [] {
      auto context = built_in();
      if (context)
        context->config.frontend = platform::FrontendFolder{"dist"};
      return context;
    };
  } else if (which == "thread-fails") {
    // Fails at once and never calls the function it is given.
    startup.start_thread = [](std::size_t,
                              std::function<void()>) -> Result<platform::os::JoinableThread> {
      return platform::make_error("Resource temporarily unavailable (os error 11)");
    };
  } else if (which == "context-fails") {
    startup.build_context = []() -> Result<Context> {
      return platform::make_error("broken configuration");
    };
  } else if (which == "log-to-stderr") {
    // The normal start, with the diagnostics on the standard error stream.
    startup.log_sink = [](const platform::LogRecord& record) {
      // The precision bounds each text by its own length, so neither has to end in a null
      // character.
      std::fprintf(stderr, "log %.*s: %.*s\n", static_cast<int>(record.target.size()),
                   record.target.data(), static_cast<int>(record.message.size()),
                   record.message.data());
    };
  } else if (which != "normal") {
    std::fprintf(
        stderr,
        "usage: tessamo-startup-probe "
        "no-main|only-Main|frontend-folder|thread-fails|context-fails|log-to-stderr|normal\n");
    // Leaves before run(), so a mistyped case never starts the shell.
    return 2;
  }
  tessamo::run(std::move(startup));
}
