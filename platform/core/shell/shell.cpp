/*
 * Joins the back-end, the plug-ins, the command router and the event registry into one running
 * application. start() brings them up in a fixed order, then a loop runs the set-up step and stays
 * until an exit is requested. Messages from pages enter through bridge_message(), get a Caller
 * that says who asks, and go to the router; events go the other way, from emit() through the
 * registry to deliver(), which posts them to the window. The window list is shared by nearly all
 * of this: destroyed windows stay in it, marked, and lookups by label pass over them.
 */
#include "platform/core/shell/shell.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/access/local_content.h"
#include "platform/core/families/families.h"
#include "platform/core/families/ui_families.h"
#include "platform/url/url.h"

namespace platform {

namespace {
// How long a hidden window's page waits for the first window's page at most.
constexpr std::chrono::milliseconds kDeferredLoadTimeout{3000};
}  // namespace

// Members are initialised in the order of their declaration, so the logger and the router read
// from builder_ and context_, which are filled by then; the parameters have already been moved
// from.
Shell::Shell(Builder builder, Context context, std::unique_ptr<Backend> backend)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      logger_(std::move(builder_.sink())),
      backend_(std::move(backend)),
      events_([this](const bridge::Delivery& delivery) { deliver(delivery); }),
      router_(context_.access) {
  permission_hook_ = builder_.permissions();
  for (auto& registered : builder_.plugins())
    for (std::string& source : registered.plugin->frame_scripts())
      frame_scripts_.push_back(std::move(source));
}

Shell::~Shell() {
  // The timer's callback captures this shell, so it is cancelled first, while the back-end that
  // started it still exists.
  if (deferred_timeout_)
    backend_->cancel_timer(*deferred_timeout_);
  windows_.clear();
  if (ui_)
    ui_->close();
  // Plug-ins hold what they opened from the back-end (hot keys; listeners whose threads post to
  // its loop until they are joined): they go before it.
  builder_.plugins().clear();
  backend_.reset();
}

// The order matters: the UI families need the started back-end's ui(), and the router knows all
// the plug-ins before the first one is initialised. The first error ends the start, and nothing
// after it is attempted.
Status Shell::start() {
  if (Status s = backend_->start(context_, *this); !s)
    return s;
  router_.add_family("event", std::make_unique<bridge::EventFamily>(events_));
  families::register_core_families(router_, *this);
  ui_ = families::register_ui_families(router_, *this, backend_->ui());
  for (auto& registered : builder_.plugins())
    router_.add_plugin(registered.name, *registered.plugin);
  if (builder_.command_handler())
    router_.set_command_handler(builder_.command_handler());
  for (auto& registered : builder_.plugins()) {
    if (Status s = registered.plugin->initialize(*this); !s)
      return make_error("plugin \"" + registered.name +
                        "\" failed to initialise: " + s.error().message);
  }
  // Windows marked for automatic creation exist before set-up runs.
  for (const WindowDefinition& definition : context_.config.windows) {
    if (!definition.create)
      continue;
    if (auto built = build_window(definition, {}); !built)
      return built.error();
  }
  return ok_status();
}

// A failed set-up ends the process with status 101. _Exit() runs no destructors or exit handlers
// and need not flush streams, hence the flush by hand.
void Shell::ready() {
  if (SetupStep& setup = builder_.setup_step()) {
    if (Status s = setup(*this); !s) {
      std::fprintf(stderr, "Failed to setup app: %s\n", s.error().message.c_str());
      std::fflush(stderr);
      std::_Exit(101);
    }
  }
}

int Shell::run_loop() {
  // Set before the back-end calls ready(), so that an exit requested during set-up quits the loop
  // instead of ending the process on the spot.
  loop_running_ = true;
  backend_->run([this] { ready(); });
  loop_running_ = false;
  return exit_status_;
}

void Shell::run_driven() {
  loop_running_ = true;
  ready();
}

void Shell::run() {
  int status = run_loop();
  // std::exit() does not unwind the stack, so a shell owned by a caller's local variable would
  // never be destroyed; its windows are closed here instead.
  windows_.clear();
  std::fflush(nullptr);
  std::exit(status);
}

// An external address is passed on as it stands. A page's path is resolved against the site, and
// an empty path or one that does not resolve gives the site itself. Without a site the result is
// empty; build_window() checks the address in each case.
std::string Shell::resolve_content(const WindowContent& content) const {
  if (const auto* external = std::get_if<ExternalUrl>(&content))
    return external->href;
  const auto& page = std::get<AppPage>(content);
  const std::string site = context_.site ? context_.site->href() : std::string();
  if (page.path.empty() || !context_.site)
    return site;
  auto resolved = url::Url::parse(page.path, *context_.site);
  return resolved ? resolved->href() : site;
}

// Both checks come before anything native is made, so a refusal leaves no trace. The label of a
// destroyed window may be used again. The returned pointer survives growth of the list, because
// the list holds owning pointers and not the windows themselves.
Result<Window*> Shell::build_window(const WindowDefinition& definition, WindowHooks hooks) {
  if (get_window(definition.label))
    return make_error("a window labelled \"" + definition.label + "\" already exists");
  std::string href = resolve_content(definition.content);
  if (!url::Url::parse(href))
    return make_error("invalid window address \"" + href + "\"");

  // Later web views share the first one's web process: a second process would cost tens of
  // megabytes for a page that is mostly idle.
  NativeWindow* related = nullptr;
  for (Entry& e : windows_) {
    if (!e.destroyed) {
      related = e.window.get();
      break;
    }
  }
  auto created = backend_->create_window(definition, related);
  if (!created)
    return created.error();
  windows_.push_back(Entry{std::move(*created), std::move(hooks), false});
  NativeWindow& window = *windows_.back().window;
  // With no other live window there is nothing to wait for, so a first window loads at once even
  // when it is hidden.
  if (related && !definition.visible && !first_load_finished_) {
    // A hidden window's page waits for the first page to be drawn, so that the two loads do not
    // compete while the user waits for the first; a timeout covers a first page that hangs.
    deferred_loads_.push_back({definition.label, href});
    // One timer serves the whole queue and counts from its first entry: a page queued 2 seconds
    // later waits at most 1 second more.
    if (!deferred_timeout_) {
      deferred_timeout_ = backend_->start_timer(kDeferredLoadTimeout, [this] {
        // The timer has already fired; dropping its id keeps run_deferred_loads() from cancelling
        // it.
        deferred_timeout_.reset();
        run_deferred_loads();
      });
    }
  } else {
    window.load(href);
  }
  backend_->present_new(window);
  return static_cast<Window*>(&window);
}

NativeWindow* Shell::native_window(std::string_view label) {
  for (Entry& e : windows_)
    if (!e.destroyed && e.window->label() == label)
      return e.window.get();
  return nullptr;
}

Window* Shell::get_window(std::string_view label) {
  return native_window(label);
}

std::vector<Window*> Shell::windows() {
  std::vector<Window*> out;
  for (Entry& e : windows_)
    if (!e.destroyed)
      out.push_back(e.window.get());
  return out;
}

Plugin* Shell::plugin(std::string_view name) {
  for (auto& registered : builder_.plugins())
    if (registered.name == name)
      return registered.plugin.get();
  return nullptr;
}

// The name is checked on the calling thread, so a bad one is reported to the caller at once. Away
// from the main thread the event is copied and posted, since the caller's views may be gone when
// the task runs; ok then means only that it was queued. The two emit_to variants work the same
// way.
Status Shell::emit(std::string_view event, const Json& payload) {
  if (Status valid = bridge::check_event_name(event); !valid)
    return valid;
  if (backend_->on_main_thread())
    return events_.emit(event, payload);
  post([this, event = std::string(event), payload] { (void)events_.emit(event, payload); });
  return ok_status();
}

Status Shell::emit_to(std::string_view target, std::string_view event, const Json& payload) {
  if (Status valid = bridge::check_event_name(event); !valid)
    return valid;
  if (backend_->on_main_thread())
    return events_.emit_to(target, event, payload);
  post([this, target = std::string(target), event = std::string(event), payload] {
    (void)events_.emit_to(target, event, payload);
  });
  return ok_status();
}

Status Shell::emit_to_or_hold(std::string_view target, std::string_view event, const Json& payload,
                              std::chrono::milliseconds hold) {
  if (Status valid = bridge::check_event_name(event); !valid)
    return valid;
  if (backend_->on_main_thread())
    return events_.emit_to_or_hold(target, event, payload, hold);
  post([this, target = std::string(target), event = std::string(event), payload, hold] {
    (void)events_.emit_to_or_hold(target, event, payload, hold);
  });
  return ok_status();
}

void Shell::deliver(const bridge::Delivery& delivery) {
  // Written out once for all matching windows. Invalid UTF-8 in a string is replaced, where the
  // default handler would throw.
  std::string payload = delivery.payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  for (Entry& e : windows_) {
    if (e.destroyed || e.window->label() != delivery.webview)
      continue;
    e.window->post_message(
        PageMessage{delivery.frame, delivery.handler, delivery.event, delivery.event_id, payload});
  }
}

void Shell::post(std::function<void()> task) {
  backend_->post(std::move(task));
}

// The status is stored first, for run_loop() to return. Before the loop runs there is nothing to
// quit, so the process ends here; otherwise quit() is posted as a task of the loop.
void Shell::request_exit(int status) {
  exit_status_ = status;
  if (!loop_running_) {
    std::fflush(nullptr);
    std::exit(status);
  }
  backend_->post([this] { backend_->quit(); });
}

Result<std::string> Shell::user_folder(const Json& directory) {
  return backend_->user_folder(directory);
}

Result<std::unique_ptr<hotkey::HotkeyBackend>> Shell::open_hotkeys(
    hotkey::HotkeyBackend::Handler handler) {
  return backend_->open_hotkeys(std::move(handler));
}

// Finds destroyed windows too, unlike native_window(); whoever needs a live one must check the
// flag.
Shell::Entry* Shell::entry_of(const NativeWindow& window) {
  for (Entry& e : windows_)
    if (e.window.get() == &window)
      return &e;
  return nullptr;
}

void Shell::window_event(NativeWindow& window, const WindowEvent& event) {
  if (event.kind == WindowEventKind::destroyed) {
    // Marked and not erased, so the reference handed to the listeners below stays valid. As this
    // comes before them, a listener that looks the label up no longer finds this window.
    if (Entry* e = entry_of(window))
      e->destroyed = true;
    events_.forget_webview(window.label());
    if (ui_)
      ui_->window_gone(window.label());
  }
  for (auto& listener : builder_.window_listeners())
    listener(*this, window, event);
}

Caller Shell::caller_for(NativeWindow& window, const FrameFacts& frame) const {
  Caller caller;
  caller.window_label = window.label();
  caller.webview_label = window.label();
  caller.frame_url = frame.url;
  caller.origin = frame.origin;
  caller.frame_id = frame.frame_id;
  caller.main_frame = frame.main_frame;
  // Without a site no caller counts as local.
  caller.local =
      context_.site && access::is_local_caller(caller.frame_url, caller.origin, *context_.site);
  return caller;
}

void Shell::bridge_message(NativeWindow& window, std::string_view raw, const FrameFacts& frame,
                           std::function<void(CommandResult)> answer) {
  router_.dispatch_message(*this, raw, caller_for(window, frame), std::move(answer));
}

void Shell::documents_gone(NativeWindow& window) {
  events_.forget_webview(window.label());
}

// Releases the whole queue, not just the page of the window shown.
void Shell::window_shown(NativeWindow& window) {
  // Shown before the first page was drawn (a shortcut pressed early): its page is wanted now.
  for (const auto& [label, href] : deferred_loads_)
    if (label == window.label())
      return run_deferred_loads();
}

void Shell::frame_cleared(NativeWindow& window, uint64_t frame_id) {
  events_.forget_frame(window.label(), frame_id);
}

// The first plug-in that refuses settles it, and later ones are not asked; with no plug-ins the
// navigation is admitted.
bool Shell::admits(const NativeWindow& window, const url::Url& target) {
  WebviewRef ref{window.label(), window.label()};
  for (auto& registered : builder_.plugins())
    if (!registered.plugin->on_navigation(ref, target))
      return false;
  return true;
}

const DownloadHook* Shell::download_hook(NativeWindow& window) {
  Entry* e = entry_of(window);
  return e && !e->destroyed && e->hooks.on_download ? &e->hooks.on_download : nullptr;
}

const PrintHook* Shell::print_hook(NativeWindow& window) {
  Entry* e = entry_of(window);
  return e && !e->destroyed && e->hooks.on_print ? &e->hooks.on_print : nullptr;
}

void Shell::notification_clicked(const WebviewRef& webview) {
  if (builder_.notification_click())
    builder_.notification_click()(*this, webview);
}

void Shell::first_page_loaded() {
  // Set before the queue runs, so hidden windows built from here on load at once. The timeout does
  // not set it: a hidden window built after a timeout is queued again, with a new timer.
  first_load_finished_ = true;
  run_deferred_loads();
}

void Shell::run_deferred_loads() {
  if (deferred_timeout_)
    backend_->cancel_timer(*std::exchange(deferred_timeout_, std::nullopt));
  // The queue is emptied before the first load, so a nested call finds nothing to load twice. A
  // window destroyed while it waited is not found and is skipped.
  for (auto& [label, href] : std::exchange(deferred_loads_, {})) {
    if (NativeWindow* window = native_window(label))
      window->load(href);
  }
}

Result<std::unique_ptr<Shell>> make_shell(Builder builder, Context context,
                                          std::unique_ptr<Backend> backend) {
  auto shell = std::make_unique<Shell>(std::move(builder), std::move(context), std::move(backend));
  // On failure the shell is destroyed on return, and its destructor takes down whatever had been
  // started.
  if (Status s = shell->start(); !s)
    return s.error();
  return shell;
}

}  // namespace platform
