/*
 * Takes the shell from start-up to the end of the process. It builds the context on a separate
 * thread, claims the single instance under the context's identifier, then hands services, hooks
 * and set-up to a builder and runs the application built from it. If the context, the claim, the
 * site, the navigation plug-in or the build fails, fatal_stop ends the process. The other
 * overloads fill in a Startup and pass it to the one that does the work.
 */
#include "src/lib/run.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/core/builder.h"
#include "platform/services/single_instance/single_instance.h"
#include "src/lib/close_rule.h"
#include "src/lib/context.h"
#include "src/lib/fatal.h"
#include "src/navigation_guard.h"
#include "src/quick_shortcut.h"
#include "src/services.h"
#include "src/site.h"
#include "src/site_permissions.h"
#include "src/texts.h"
#include "src/window_commands.h"
#include "src/window_setup.h"

namespace tessamo {

namespace {

platform::Context build_context_on_thread(Startup& startup) {
  // Filled in by the thread through a reference, so it is declared outside the block and read only
  // after the join at the block's end. It stays empty if the thread ends without storing a result.
  std::optional<platform::Result<platform::Context>> built;
  {
    auto thread =
        startup.start_thread(kContextThreadStack, [&] { built = startup.build_context(); });
    if (!thread)
      fatal_stop("unable to create thread with 8MiB stack: " + thread.error().message);
  }  // joined
  if (!built || !*built)
    fatal_stop("failed to create the application context: " +
               (built ? built->error().message : std::string("the context thread ended early")));
  return std::move(**built);
}

}  // namespace

void run(Startup startup) {
  texts::bind_catalogues();
  platform::Context context = build_context_on_thread(startup);

  // A start while this user's shell runs on this display hands over to it and ends here: the
  // identifier is known now, and nothing has been built yet (no window, no shortcut, no listener).
  auto place = platform::services::instance_place(context.config.identifier);
  place.actions = {kQuickAction};
  // Only a quick start names an action; the hand-over listener below answers any other action by
  // showing the main window.
  if (startup.quick)
    place.action = kQuickAction;
  auto instance = platform::services::claim_single_instance(place);
  if (!instance)
    fatal_stop(instance.error().message);
  if (instance->handed_over()) {
    std::fflush(nullptr);
    std::exit(0);
  }

  auto site = take_site_url(context);
  if (!site)
    fatal_stop(site.error().message);
  // Each consumer below is given a URL of its own by move, hence the separate copies.
  platform::url::Url guard_site = *site;
  platform::url::Url download_site = *site;
  platform::url::Url quick_base = *site;
  platform::url::Url permission_site = *site;

  platform::Builder builder;
  if (startup.log_sink)
    builder.log_sink(std::move(startup.log_sink));
  register_services(builder);
  builder.invoke_handler(handle_window_command);
  builder.on_window_event(main_window_close_rule);
  if (!builder.plugin("navigation", make_navigation_plugin(std::move(guard_site))))
    fatal_stop("valid plugin");
  builder.permission_hook(make_permission_hook(std::move(permission_site)));
  builder.on_notification_click(
      [](platform::App& app, const platform::WebviewRef&) { show_main(app); });
  // Later starts are answered once set-up has made the windows they ask for.
  builder.setup([setup = make_setup(std::move(download_site), std::move(quick_base)), &instance,
                 quick = startup.quick](platform::App& app) -> platform::Status {
    // Failed set-up returns here, before the hand-over listener is installed.
    if (platform::Status done = setup(app); !done)
      return done;
    instance->on_diagnostic(
        [&app](const std::string& text) { app.logger().warn("single-instance", text); });
    instance->on_hand_over([&app](const std::string& action) {
      if (action == kQuickAction)
        show_quick_bar(app);
      else
        show_main(app);
    });
    // This start's own --quick is served here, after set-up, since no other shell was running to
    // take it.
    if (quick)
      show_quick_bar(app);
    return platform::ok_status();
  });

  auto application = platform::build_application(std::move(builder), std::move(context));
  if (!application)
    fatal_stop("error while building the application: " + application.error().message);
  (*application)->run();
  std::abort();  // run() ends the process; a virtual call does not carry [[noreturn]]
}

void run() {
  run(RunOptions{});
}

// Uses the built-in context and leaves log_sink as Startup has it; the builder is given a sink
// only when one is set.
void run(const RunOptions& options) {
  Startup startup;
  startup.build_context = built_in_context;
  startup.quick = options.quick;
  run(std::move(startup));
}

}  // namespace tessamo
