/*
 * Brings up a throwaway X server and window manager as child processes and runs tools against
 * them. Starting is strictly ordered: the server reports its display number through a pipe, the
 * test connects to that display, and only then is the window manager launched and polled until it
 * announces itself. The session object holds both process ids and the connection, so its
 * destructor also cleans up after a start that failed halfway.
 */
#include "platform/gtk/hotkey/tests/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace hotkey_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr auto kStartDeadline = 30s;

// Starts `argv` with its standard streams on /dev/null and DISPLAY set when `display` is given.
pid_t spawn(const std::vector<std::string>& argv, const std::string& display) {
  const pid_t pid = fork();
  // The parent also leaves here when fork fails, with -1, which stop() ignores and run() reports.
  if (pid != 0)
    return pid;
  // Should the test itself die, the server and the window manager go with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  if (!display.empty())
    setenv("DISPLAY", display.c_str(), 1);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied from the
  // test; run() sees the 127 as a failure.
  _exit(127);
}

// Ends a child of ours: politely first, then for good.
void stop(pid_t pid) {
  // A child that never started is -1, and kill(-1) would signal every process the user may signal.
  if (pid <= 0)
    return;
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid)
      return;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The display number that Xvfb writes to its -displayfd once it listens.
platform::Result<std::string> read_display_number(int fd) {
  std::string text;
  const auto deadline = Clock::now() + kStartDeadline;
  while (text.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return platform::make_error("Xvfb did not report its display in time");
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the remaining time decides.
    if (poll(&p, 1, static_cast<int>(left)) <= 0)
      continue;
    char buffer[32];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
      return platform::make_error("Xvfb ended before it reported its display");
    text.append(buffer, static_cast<size_t>(n));
  }
  // The bytes "7\n" become ":7".
  return ":" + text.substr(0, text.find('\n'));
}

bool window_manager_running(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  // A missing property still returns Success, but with type None, so the type and count must be
  // checked too.
  const bool found = status == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr)
    XFree(data);
  return found;
}

}  // namespace

platform::Result<std::unique_ptr<XSession>> XSession::start() {
  std::unique_ptr<XSession> session(new XSession());

  int fds[2];
  if (pipe(fds) != 0)
    return platform::make_error(std::string("pipe: ") + std::strerror(errno));
  // Only the read end is closed on exec; Xvfb has to inherit the write end.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  session->xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                          "-noreset", "-screen", "0", "1280x800x24"},
                         "");
  // While the test held this copy open, a dying Xvfb would never cause end of file, and the read
  // would wait out its deadline.
  close(fds[1]);
  auto name = read_display_number(fds[0]);
  close(fds[0]);
  if (!name)
    return name.error();
  session->name_ = *name;

  // Connecting and waiting for openbox share these 30 s, on top of up to 30 s for the display
  // number.
  const auto deadline = Clock::now() + kStartDeadline;
  while ((session->display_ = XOpenDisplay(session->name_.c_str())) == nullptr) {
    if (Clock::now() > deadline)
      return platform::make_error("cannot connect to " + *name);
    std::this_thread::sleep_for(20ms);
  }

  session->openbox_ = spawn({"openbox", "--sm-disable"}, session->name_);
  while (!window_manager_running(session->display_)) {
    if (Clock::now() > deadline)
      return platform::make_error("openbox did not start in time");
    if (waitpid(session->openbox_, nullptr, WNOHANG) == session->openbox_) {
      // waitpid has already reaped it, so the destructor must not signal a number that may be
      // reused.
      session->openbox_ = -1;
      return platform::make_error("openbox ended at start");
    }
    std::this_thread::sleep_for(20ms);
  }
  return session;
}

XSession::~XSession() {
  // The connection goes first: Xlib's default I/O error handler ends the process if the server
  // vanishes under it.
  if (display_ != nullptr)
    XCloseDisplay(display_);
  stop(openbox_);
  stop(xvfb_);
}

platform::Status XSession::xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

platform::Status XSession::run(const std::vector<std::string>& argv) const {
  const pid_t pid = spawn(argv, name_);
  int status = 0;
  // The pid test must come first, since waitpid(-1) would wait for any child, the server included.
  if (pid < 0 || waitpid(pid, &status, 0) != pid)
    return platform::make_error("cannot run " + argv[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return platform::make_error(argv[0] + " failed: exit status " + std::to_string(status));
  return platform::ok_status();
}

}  // namespace hotkey_test
