"""One shell per user and display: a second start hands over to the running shell and ends at
once, having built nothing; a killed shell does not stop the next start; without a session bus a
socket serves; another display gets a shell of its own."""

import os
import re
import shutil
import signal
import sys
import time
import unittest
from pathlib import Path

import harness
from harness import APP_CLASS, loaded

HAND_OVER_LIMIT = 1.0  # seconds from the second start to its exit


class HandOverChecks:
    """For ShellTestCase: start once more and see the hand-over from outside."""

    def ready(self) -> int:
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        harness.wait_until(lambda: self.x.active_window() == main, what="main to be focused")
        return main

    def minimise(self, main: int) -> None:
        self.x.minimise(main)
        harness.wait_until(lambda: self.x.wm_state(main) == harness.WM_STATE_ICONIC,
                           what="main to be minimised")

    def main_in_front(self, main: int) -> bool:
        return (self.x.wm_state(main) == harness.WM_STATE_NORMAL and self.x.info(main).viewable
                and self.x.active_window() == main)

    def start_again(self, main: int, env=None, name="second", **kwargs) -> float:
        """Minimise main, start once more; the start ends with 0 within the limit and main comes
        back in front. Returns the seconds from the start to main in front."""
        self.minimise(main)
        second = self.start_shell(env=env, name=name, **kwargs)
        status = second.wait(30)
        ended = time.monotonic() - second.started
        self.assertEqual(status, 0, second.output_tail())
        harness.wait_until(lambda: self.main_in_front(main), what="main to be back in front")
        in_front = time.monotonic() - second.started
        self.assertLess(ended, HAND_OVER_LIMIT * harness.timeout_scale(),
                        f"the second start took {ended:.3f}s to end")
        self.assertEqual(second.tree(), [], "the second start left processes")
        self.assertTrue(self.shell.alive(), self.shell.output_tail())
        # The running shell's two windows are all there is of the program.
        harness.wait_until(lambda: len(self.x.client_windows(wm_class=APP_CLASS)) == 2,
                           what="two windows of the program")
        for w in self.x.client_windows(wm_class=APP_CLASS):
            self.assertEqual(self.x.pid(w), self.shell.pid)
        return in_front


class SingleInstanceTest(HandOverChecks, harness.ShellTestCase):
    def test_a_second_start_hands_over_and_ends_at_once(self):
        main = self.ready()
        times = [self.start_again(main, name=f"second-{i}") for i in range(3)]
        print(f"\nhand-over, second start to main focused: "
              f"{', '.join(f'{t * 1000:.0f} ms' for t in times)}", file=sys.stderr)

    def test_the_second_start_opens_no_display_connection_and_no_listener(self):
        strace = shutil.which("strace")
        self.assertIsNotNone(strace, "strace is not installed (make deps)")
        main = self.ready()
        trace = self.workdir / "second.trace"
        self.minimise(main)
        second = self.start_shell(binary=Path(strace), name="traced", args=[
            "-f", "-qq", "-e", "trace=socket,connect,bind,listen", "-o", trace,
            harness.shell_binary()])
        self.assertEqual(second.wait(60), 0, second.output_tail())
        harness.wait_until(lambda: self.main_in_front(main), what="main to be back in front")
        calls = trace.read_text()
        self.assertIn("connect(", calls, "the trace saw nothing")
        self.assertNotIn("X11-unix", calls, "the second start connected to the X server")
        self.assertIsNone(re.search(r"\blisten\(", calls), calls)
        self.assertIsNone(re.search(r"bind\([^)]*AF_INET", calls), calls)

    def test_after_the_shell_was_killed_the_next_start_comes_up(self):
        self.ready()
        first = self.shell
        os.killpg(first.pid, signal.SIGKILL)
        harness.wait_until(lambda: not first.tree(), what="the killed shell's processes to end")
        before = self.site.last_seq()
        self.shell = self.start_shell(name="next")
        main = self.main_window()
        self.wait_for_report(loaded("/"), after=before)
        harness.wait_until(lambda: self.x.active_window() == main, what="main to be focused")
        self.start_again(main, name="after-next")

    def test_a_start_without_the_session_bus_finds_the_shell_that_has_one(self):
        main = self.ready()
        self.start_again(main, env={"DBUS_SESSION_BUS_ADDRESS": None}, name="no-bus")

    def test_another_display_has_a_shell_of_its_own(self):
        main = self.ready()
        other = harness.Display(self.logs, 1280, 1024)
        self.addCleanup(other.stop)
        shell = harness.Shell(harness.shell_binary(), other, self.home, self.logs, bus=self.bus,
                              name="other-display")
        self.addCleanup(shell.stop)
        harness.wait_until(lambda: shell.alive() and any(
            other.x.info(w).viewable for w in other.x.client_windows(pid=shell.pid)),
            what="a main window on the other display")
        self.assertTrue(self.shell.alive())
        self.assertTrue(self.x.info(main).viewable)


class WithoutSessionBusTest(HandOverChecks, harness.ShellTestCase):
    launch = False

    def test_a_socket_serves_in_the_runtime_folder_or_else_the_cache(self):
        for where, env in (("runtime", {"DBUS_SESSION_BUS_ADDRESS": None}),
                           ("cache", {"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": None})):
            with self.subTest(where=where):
                self.shell = self.start_shell(env=env, name=f"first-{where}")
                try:
                    main = self.ready()
                    self.start_again(main, env=env, name=f"second-{where}")
                    base = self.home.runtime if where == "runtime" else self.home.cache
                    sockets = list((base / f"{APP_CLASS}.instance").glob("display*.socket"))
                    self.assertEqual(len(sockets), 1, f"no socket in {base}")
                finally:
                    self.shell.stop()

    def test_a_long_home_still_gives_one_shell(self):
        # Without a bus and a runtime folder the socket sits in the cache folder, whose path
        # here is longer than a socket address can hold.
        home = harness.Home(self.workdir / ("u" * (100 - len(f"{self.workdir}//home"))))
        self.assertEqual(len(str(home.home)), 100)
        env = {"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": None}
        self.shell = self.start_shell(env=env, home=home, name="first-long-home")
        main = self.ready()
        self.start_again(main, env=env, home=home, name="second-long-home")
        sockets = list((home.cache / f"{APP_CLASS}.instance").glob("display*.socket"))
        self.assertEqual(len(sockets), 1, "the socket is not in the cache folder")
        self.assertGreater(len(str(sockets[0])), 107)


if __name__ == "__main__":
    unittest.main()
