/* Holds Ctrl+Shift+Space (with every lock variant) on the root window, the way another
 * program's global shortcut would, until it is killed. Prints "grabbed" once it holds it. */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>

static int failed = 0;
static int on_error(Display* d, XErrorEvent* e) {
  (void)d;
  if (e->error_code == BadAccess) failed = 1;
  return 0;
}

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  XSetErrorHandler(on_error);
  Window root = DefaultRootWindow(d);
  KeyCode space = XKeysymToKeycode(d, XK_space);
  unsigned int locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (unsigned i = 0; i < sizeof locks / sizeof locks[0]; ++i)
    XGrabKey(d, space, ControlMask | ShiftMask | locks[i], root, True, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  if (failed) {
    fprintf(stderr, "already grabbed\n");
    return 1;
  }
  printf("grabbed\n");
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
  }
}
