// Sends Ctrl+Shift+Space through XTest for the shortcut benchmark and says when it did.
//
// Reads commands from stdin, one a line, and answers each on stdout:
//   press    Control and Shift go down (and the server has seen them), then Space goes down;
//            answers "pressed MONO REAL": CLOCK_MONOTONIC and CLOCK_REALTIME in nanoseconds,
//            read just before the Space press was written to the server
//   release  Space, Shift and Control go up; answers "released"
// One long-lived process, so that no start-up or connection cost falls inside a measurement.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

namespace {

long long nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "key_sender: cannot open the X display\n");
    return 1;
  }
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "key_sender: the X server has no XTest extension\n");
    return 1;
  }
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  const KeyCode space = XKeysymToKeycode(display, XK_space);
  if (control == 0 || shift == 0 || space == 0) {
    std::fprintf(stderr, "key_sender: the keyboard map lacks Control_L, Shift_L or space\n");
    return 1;
  }

  std::cout << "ready" << std::endl;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "press") {
      XTestFakeKeyEvent(display, control, True, CurrentTime);
      XTestFakeKeyEvent(display, shift, True, CurrentTime);
      XSync(display, False);
      const long long mono = nanoseconds(CLOCK_MONOTONIC);
      const long long real = nanoseconds(CLOCK_REALTIME);
      XTestFakeKeyEvent(display, space, True, CurrentTime);
      XSync(display, False);
      std::cout << "pressed " << mono << ' ' << real << std::endl;
    } else if (command == "release") {
      XTestFakeKeyEvent(display, space, False, CurrentTime);
      XTestFakeKeyEvent(display, shift, False, CurrentTime);
      XTestFakeKeyEvent(display, control, False, CurrentTime);
      XSync(display, False);
      std::cout << "released" << std::endl;
    } else {
      std::cout << "error unknown command: " << command << std::endl;
    }
  }
  XCloseDisplay(display);
  return 0;
}
