/*
 * Plays a desktop back-end in memory, so that tests drive the shell without a display: windows are
 * plain state, and a test moves the clock, presses shortcuts and answers notices and save dialogs.
 * Work goes through one first-in, first-out queue, which run() waits on and run_until_idle()
 * drains. Calls from a test reach the shell through the host that start() stored, so start() must
 * come first; most then drain the queue, so that posted answers have arrived on return. Failures
 * are scripted in fields that the methods look up. The mutex guards the queue and the quit flag,
 * not the rest.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <set>

#include "platform/url/url.h"

namespace platform::headless {

// Shortcuts that a test presses by hand.
class HeadlessBackend::FakeHotkeys final : public hotkey::HotkeyBackend {
 public:
  FakeHotkeys(HeadlessBackend& owner, Handler handler)
      : owner_(owner), handler_(std::move(handler)) {
    // The back-end keeps this plain pointer for press() and hotkey_registered(), while the caller
    // of open_hotkeys() owns the object; the destructor must clear it.
    owner_.hotkeys_ = this;
  }
  ~FakeHotkeys() override {
    // A later FakeHotkeys may have taken the place already, and its pointer must survive this
    // one's end.
    if (owner_.hotkeys_ == this)
      owner_.hotkeys_ = nullptr;
  }
  void bind(const hotkey::Shortcut& shortcut, const std::string& /*description*/,
            Done done) override {
    // A scripted error leaves the shortcut unregistered. Either way done runs before bind returns.
    // Binding the same shortcut twice succeeds but keeps one entry, so a single unregister removes
    // it.
    if (owner_.hotkey_error)
      return done(make_error(*owner_.hotkey_error));
    registered_.insert(shortcut.to_string());
    done(ok_status());
  }
  Status unregister(const hotkey::Shortcut& shortcut) override {
    if (registered_.erase(shortcut.to_string()) == 0)
      return make_error(shortcut.to_string() + " is not registered");
    return ok_status();
  }
  Status unregister_all() override {
    registered_.clear();
    return ok_status();
  }
  bool is_registered(const hotkey::Shortcut& shortcut) const override {
    return registered_.contains(shortcut.to_string());
  }
  std::optional<hotkey::Route> route(const hotkey::Shortcut& shortcut) const override {
    if (!is_registered(shortcut))
      return std::nullopt;
    return hotkey::Route{"headless", owner_.hotkey_reach.value_or(hotkey::Reach::everywhere)};
  }
  // Hands the event straight to the handler without looking in registered_, so a test can also
  // deliver a press for a shortcut that is not bound.
  void press(const hotkey::Shortcut& shortcut, const hotkey::ShortcutEvent& event) {
    handler_(shortcut, event);
  }

 private:
  HeadlessBackend& owner_;
  Handler handler_;
  std::set<std::string> registered_;
};

HeadlessWindow::HeadlessWindow(HeadlessBackend& owner, const WindowDefinition& definition)
    : NativeWindow(definition), owner_(owner), label_(definition.label) {
  title = definition.title;
  if (definition.position)
    position = *definition.position;
}

// The call is noted even when it is scripted to fail, so tests see the attempt. The text is also
// the key into failing: set_outer_position, for one, goes by "position".
Status HeadlessWindow::record(const std::string& call) {
  calls.push_back(call);
  if (auto failure = failing.find(call); failure != failing.end())
    return make_error(failure->second);
  return ok_status();
}

Status HeadlessWindow::show() {
  if (Status s = record("show"); !s)
    return s;
  visible = true;
  // A window that cannot take the focus leaves the flag as it was. The host is told last, when it
  // can already read the new state, and hears nothing of a show that failed.
  if (definition().focusable)
    focused = true;
  owner_.host().window_shown(*this);
  return ok_status();
}

Status HeadlessWindow::hide() {
  if (Status s = record("hide"); !s)
    return s;
  visible = false;
  focused = false;
  return ok_status();
}

Status HeadlessWindow::unminimize() {
  if (Status s = record("unminimize"); !s)
    return s;
  minimized = false;
  return ok_status();
}

Status HeadlessWindow::set_focus() {
  if (Status s = record("set_focus"); !s)
    return s;
  // This refusal comes from the definition, not from a script, and the attempt is already in calls
  // by then.
  if (!definition().focusable)
    return make_error("window \"" + label_ + "\" cannot take the focus");
  focused = true;
  return ok_status();
}

Status HeadlessWindow::set_outer_position(LogicalPosition where) {
  if (Status s = record("position"); !s)
    return s;
  position = where;
  return ok_status();
}

Result<std::optional<Monitor>> HeadlessWindow::primary_monitor() {
  if (owner_.monitor_query_error)
    return make_error(*owner_.monitor_query_error);
  // No primary monitor is a success with an empty value, not an error. An index past the end
  // counts as none: primary_ 1 with a single monitor gives an empty value.
  if (!owner_.primary_ || *owner_.primary_ >= owner_.monitors_.size())
    return std::optional<Monitor>{};
  return std::optional<Monitor>{owner_.monitors_[*owner_.primary_]};
}

void HeadlessWindow::load(const std::string& href) {
  // The last entry is the address that HeadlessBackend::call() presents as the calling frame's.
  loads.push_back(href);
  // The first page "draws" as soon as it is asked to load.
  if (owner_.windows_.front() == this)
    owner_.post([host = &owner_.host()] { host->first_page_loaded(); });
}

WindowFacts HeadlessWindow::facts() {
  WindowFacts f;
  f.title = title;
  f.theme = "light";
  f.inner_size = {static_cast<uint32_t>(definition().inner_size.width),
                  static_cast<uint32_t>(definition().inner_size.height)};
  f.always_on_top = definition().always_on_top;
  f.closable = definition().closable;
  f.decorated = definition().decorations;
  f.focused = focused;
  f.maximized = maximized;
  f.minimized = minimized;
  f.resizable = definition().resizable;
  f.visible = visible;
  return f;
}

Result<WindowPlacement> HeadlessWindow::placement() {
  WindowPlacement p;
  // A window never given a position keeps the placement's default one. Outer and inner rectangles
  // are equal, since no frame is drawn here even for a decorated window.
  if (position)
    p.inner_position = {static_cast<int32_t>(position->x), static_cast<int32_t>(position->y)};
  p.outer = {p.inner_position, facts().inner_size};
  return p;
}

WebviewPlacement HeadlessWindow::webview_placement() {
  return {{0, 0}, facts().inner_size};
}

// The change is made first and recorded after, so a failure scripted for "apply" is returned with
// the new state in place. A close only asks the host; visible stays as it is.
Status HeadlessWindow::apply(const WindowChange& change) {
  if (const auto* t = std::get_if<change::Title>(&change))
    title = t->title;
  else if (std::holds_alternative<change::Minimize>(change))
    minimized = true;
  else if (const auto* m = std::get_if<change::Maximize>(&change))
    maximized = m->maximized;
  else if (std::holds_alternative<change::Close>(change))
    owner_.request_close(label_);
  return record("apply");
}

void HeadlessWindow::post_message(const PageMessage& message) {
  // The shell's own text, read like any other: a payload that did not read would be recorded
  // as discarded rather than end the test run.
  auto payload = read_json(message.payload);
  events.push_back({std::string(message.event),
                    payload ? std::move(payload).value() : Json(Json::value_t::discarded)});
}

void HeadlessWindow::clear_browsing_data(std::function<void(Status)> done) {
  // Answered through the queue, so the caller never sees done run before this method returns.
  owner_.post([done = std::move(done)] { done(ok_status()); });
}

HeadlessBackend::HeadlessBackend() : main_thread_(std::this_thread::get_id()) {}

HeadlessBackend::~HeadlessBackend() = default;

Status HeadlessBackend::start(const Context& /*context*/, BackendHost& host) {
  // The host is borrowed and must outlive its use here. It is stored even when the start is
  // scripted to fail.
  host_ = &host;
  if (start_error)
    return make_error(*start_error);
  return ok_status();
}

Result<std::unique_ptr<NativeWindow>> HeadlessBackend::create_window(
    const WindowDefinition& definition, NativeWindow* /*related*/) {
  if (auto failure = create_error.find(definition.label); failure != create_error.end())
    return make_error(failure->second);
  auto window = std::make_unique<HeadlessWindow>(*this, definition);
  // The window gets its own copy of the scripted failures, so entries added to failing_calls later
  // do not reach it; change the window's failing field instead.
  if (auto failing = failing_calls.find(definition.label); failing != failing_calls.end())
    window->failing = failing->second;
  // The caller owns the window; this list only points to it. Its order is the order of creation,
  // by which load() knows the first window.
  windows_.push_back(window.get());
  return std::unique_ptr<NativeWindow>(std::move(window));
}

// Sets the first state from the definition without going through show(), so no call is recorded
// and the host gets no window_shown. A hidden window is not focused even when its definition asks
// for focus.
void HeadlessBackend::present_new(NativeWindow& native) {
  auto& window = static_cast<HeadlessWindow&>(native);
  window.visible = window.definition().visible;
  window.focused = window.visible && window.definition().focus && window.definition().focusable;
}

Result<std::string> HeadlessBackend::user_folder(const Json& directory) {
  // Checked first because get<std::string>() throws on JSON of another type.
  if (!directory.is_string())
    return make_error("\"directory\" is not a folder name");
  auto found = folders.find(directory.get<std::string>());
  if (found == folders.end())
    return make_error("unknown path: this user has no " + directory.get<std::string>() + " folder");
  return found->second;
}

void HeadlessBackend::notify(Notice notice, NoticeHandlers handlers) {
  if (notice_error) {
    // As a real service's answer, later.
    post([failed = std::move(handlers.failed), why = *notice_error] {
      if (failed)
        failed(why);
    });
    return;
  }
  notices.push_back(ShownNotice{std::move(notice), std::move(handlers)});
}

void HeadlessBackend::choose(size_t index, const std::string& action) {
  if (index >= notices.size() || !notices[index].open)
    return;
  // Closed before the handler runs, so a second choose or dismiss, even from inside the handler,
  // does nothing. The handler is copied out because it may call notify(), which appends to
  // notices.
  notices[index].open = false;
  if (auto chosen = notices[index].handlers.chosen)
    chosen(action);
  run_until_idle();
}

void HeadlessBackend::dismiss(size_t index) {
  if (index >= notices.size() || !notices[index].open)
    return;
  notices[index].open = false;
  if (auto closed = notices[index].handlers.closed)
    closed(true);
  run_until_idle();
}

void HeadlessBackend::choose_save_path(SaveDialog dialog, SaveDialogDone done) {
  save_dialogs.push_back(OpenSaveDialog{std::move(dialog), std::move(done)});
}

void HeadlessBackend::answer_save_dialog(size_t index, std::optional<std::string> path) {
  if (index >= save_dialogs.size() || !save_dialogs[index].open)
    return;
  save_dialogs[index].open = false;
  // Moved out of the list before the call, since done may open another dialog and so grow
  // save_dialogs. The path goes on as given, an empty optional included.
  SaveDialogDone done = std::move(save_dialogs[index].done);
  done(std::move(path));
  run_until_idle();
}

Status HeadlessBackend::set_theme(std::optional<std::string> /*theme*/) {
  return ok_status();
}

Result<std::unique_ptr<hotkey::HotkeyBackend>> HeadlessBackend::open_hotkeys(
    hotkey::HotkeyBackend::Handler handler) {
  // The service reports presses on the main thread, like every back-end's.
  return std::unique_ptr<hotkey::HotkeyBackend>(
      std::make_unique<FakeHotkeys>(*this, std::move(handler)));
}

void HeadlessBackend::post(Task task) {
  {
    // The lock ends before the wake-up, so the woken thread need not wait for it. Other threads
    // may post; timers and the clock have no lock and belong to the main thread.
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_one();
}

bool HeadlessBackend::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_;
}

Backend::TimerId HeadlessBackend::start_timer(std::chrono::milliseconds delay, Task task) {
  const TimerId id = next_timer_++;
  // Due times count on the test's clock, not the real one: with now_ at 0 and a delay of 100 ms,
  // advance(99) does not fire it and one more millisecond does.
  timers_[id] = Timer{now_ + delay, std::move(task)};
  return id;
}

void HeadlessBackend::cancel_timer(TimerId id) {
  timers_.erase(id);
}

void HeadlessBackend::run(Task ready) {
  post(std::move(ready));
  while (true) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
      // Quitting comes before waiting tasks, which stay in the queue unrun. The task taken below
      // runs outside the lock, so it can itself call post() or quit().
      if (quit_)
        return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void HeadlessBackend::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  posted_.notify_one();
}

// Tasks posted by the tasks it runs are run too, so a task that always posts another would keep it
// from returning. It never waits and does not look at quit_.
void HeadlessBackend::run_until_idle() {
  while (true) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty())
        return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void HeadlessBackend::advance(std::chrono::milliseconds by) {
  // The clock jumps the whole step before a task runs. After advance(100) from 0, a task that
  // starts a 50 ms timer makes it due at 150, so it waits for a later advance; one with no delay
  // fires in this same call.
  now_ += by;
  while (true) {
    auto due = std::find_if(timers_.begin(), timers_.end(),
                            [&](const auto& entry) { return entry.second.due <= now_; });
    if (due == timers_.end())
      break;
    // Taken out and erased before it runs, so it fires once and the task may start or cancel
    // timers freely. The search then begins anew, as the iterator may no longer hold.
    Task task = std::move(due->second.task);
    timers_.erase(due);
    task();
    run_until_idle();
  }
}

std::optional<CommandResult> HeadlessBackend::call(const std::string& label,
                                                   const std::string& command, Json args) {
  HeadlessWindow* target = window(label);
  if (!target)
    return std::nullopt;
  FrameFacts frame;
  frame.url = target->loads.empty() ? std::string("about:blank") : target->loads.back();
  auto parsed = url::Url::parse(frame.url);
  // An address that does not parse gets the opaque origin "null".
  frame.origin = parsed ? parsed->origin().serialize() : "null";
  frame.frame_id = 1;
  frame.main_frame = true;
  // Written as the page-side primitive writes it: text a page cannot make (invalid UTF-8) goes
  // through call_from.
  return call_from(label, frame,
                   Json{{"cmd", command}, {"args", std::move(args)}}.dump(
                       -1, ' ', false, Json::error_handler_t::replace));
}

std::optional<CommandResult> HeadlessBackend::call_from(const std::string& label,
                                                        const FrameFacts& frame,
                                                        const std::string& raw) {
  HeadlessWindow* target = window(label);
  if (!target)
    return std::nullopt;
  std::optional<CommandResult> answer;
  host_->bridge_message(*target, raw, frame,
                        [&answer](CommandResult result) { answer = std::move(result); });
  // Lets a command that answers through the queue finish. An empty result means that there is no
  // such window or that no answer came before the queue ran dry, as when the command waits for a
  // timer.
  run_until_idle();
  return answer;
}

// Does not drain the queue, unlike destroy(): HeadlessWindow::apply() comes here in the middle of
// a call, and what the host posts waits for the next drain.
void HeadlessBackend::request_close(const std::string& label) {
  if (HeadlessWindow* target = window(label))
    host_->window_event(*target, WindowEvent{WindowEventKind::close_requested});
}

void HeadlessBackend::destroy(const std::string& label) {
  if (HeadlessWindow* target = window(label))
    host_->window_event(*target, WindowEvent{WindowEventKind::destroyed});
  run_until_idle();
}

void HeadlessBackend::press(const hotkey::Shortcut& shortcut, hotkey::ShortcutState state,
                            uint32_t id) {
  if (hotkeys_)
    hotkeys_->press(shortcut, hotkey::ShortcutEvent{id, state});
  run_until_idle();
}

bool HeadlessBackend::hotkey_registered(const hotkey::Shortcut& shortcut) const {
  return hotkeys_ && hotkeys_->is_registered(shortcut);
}

HeadlessWindow* HeadlessBackend::window(const std::string& label) {
  for (HeadlessWindow* w : windows_)
    if (w->label() == label)
      return w;
  return nullptr;
}

void HeadlessApplication::start_loop() {
  // Returns once the queue is empty, where run() would block until quit(); the test then goes on
  // driving the back-end.
  shell->run_driven();
  backend->run_until_idle();
}

Result<HeadlessApplication> make_headless_application(
    Builder builder, Context context, std::function<void(HeadlessBackend&)> configure) {
  auto backend = std::make_unique<HeadlessBackend>();
  // Taken before ownership moves into the shell, so the pointer is good only while the shell keeps
  // the back-end. The configure step runs before the shell is made, so that scripted errors are in
  // place from the start.
  HeadlessBackend* raw = backend.get();
  if (configure)
    configure(*raw);
  auto shell = make_shell(std::move(builder), std::move(context), std::move(backend));
  if (!shell)
    return shell.error();
  return HeadlessApplication{std::move(*shell), raw};
}

}  // namespace platform::headless
