#include "src/window_setup.h"

#include <algorithm>

#include "src/lib/fatal.h"
#include "src/quick_shortcut.h"
#include "src/report_downloads.h"
#include "src/report_printing.h"
#include "src/unsaved_reports.h"

namespace tessamo {

using platform::App;
using platform::make_error;
using platform::Status;

platform::WindowDefinition quick_window_definition(std::string href) {
  platform::WindowDefinition d;
  d.label = "quick";
  d.content = platform::ExternalUrl{std::move(href)};
  d.title = "Tessamo";
  d.inner_size = {kQuickWidth, kQuickHeight};
  d.resizable = false;
  d.visible = false;
  d.decorations = false;
  d.shadow = true;
  d.always_on_top = true;
  d.focusable = false;
  d.focus = false;
  d.visible_on_all_workspaces = true;
  d.skip_taskbar = true;
  d.browser_keys = false;  // the bar is never reloaded or searched
  return d;
}

platform::LogicalPosition quick_window_position(const platform::Monitor& monitor) {
  // On X11 the primary monitor need not start at the screen's origin: its own place counts.
  const double scale = monitor.scale_factor;
  const double left = monitor.position.x / scale;
  const double top = monitor.position.y / scale;
  const double logical_width = monitor.size.width / scale;
  return {left + (logical_width - kQuickWidth) * 0.5, top + kQuickTop};
}

namespace {

Status set_up(App& app, const platform::url::Url& download_site,
              const platform::url::Url& quick_base) {
  // 1-2: the main window's definition, the first labelled exactly "main".
  const auto& windows = app.context().config.windows;
  auto main_definition =
      std::find_if(windows.begin(), windows.end(), [](const auto& w) { return w.label == "main"; });
  if (main_definition == windows.end())
    fatal_stop(
        "The main window's definition (label \"main\") is missing from the configuration file");
  platform::WindowDefinition definition = *main_definition;
#ifdef TESSAMO_DEV
  definition.devtools = true;
#endif

  // 3: the Downloads folder, before any window exists.
  auto downloads = app.user_folder(platform::Json("Download"));
  if (!downloads)
    return make_error("unknown path");

  // Where the engine writes reports before they go into the Downloads folder: the runtime
  // folder (private, in memory, outside HOME), else the temporary one.
  std::vector<std::string> staging;
  for (const char* folder : {"Runtime", "Temp"})
    if (auto found = app.user_folder(platform::Json(folder)))
      staging.push_back(*found);

  // 4-5: the main window with the download hook, and the print hook that puts pages printed to
  // a file beside the downloads, the same way.
  platform::WindowHooks hooks;
  UnsavedReportHandler unsaved = UnsavedReports::create(app)->handler();
  hooks.on_download = make_download_hook(download_site, *downloads, staging, unsaved);
  hooks.on_print = make_print_hook(download_site, *downloads, std::move(staging), unsaved);
  if (auto built = app.build_window(definition, std::move(hooks)); !built)
    return built.error();

  // 6-7: the quick window, hidden, loading its page in the background.
  auto quick_url = platform::url::Url::parse("quick", quick_base);
  if (!quick_url)
    return quick_url.error();
  platform::WindowDefinition quick_definition = quick_window_definition(quick_url->href());
#ifdef TESSAMO_DEV
  quick_definition.devtools = true;
#endif
  auto quick = app.build_window(quick_definition, {});
  if (!quick)
    return quick.error();

  // 8-9: top centre of the primary monitor, when there is one.
  auto monitor = (*quick)->primary_monitor();
  if (!monitor)
    return monitor.error();
  if (*monitor) {
    if (Status placed = (*quick)->set_outer_position(quick_window_position(**monitor)); !placed)
      return placed;
  }

  // 10: the shortcut; its failure is only a warning.
  register_quick_shortcut(app);
  return platform::ok_status();
}

}  // namespace

platform::SetupStep make_setup(platform::url::Url download_site, platform::url::Url quick_base) {
  return [download_site = std::move(download_site), quick_base = std::move(quick_base)](App& app) {
    return set_up(app, download_site, quick_base);
  };
}

}  // namespace tessamo
