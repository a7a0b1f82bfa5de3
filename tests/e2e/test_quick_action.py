"""`tessamo --quick`, the command a desktop's own custom shortcut runs where the desktop offers no
global shortcut service: it hands the "quick" action to the running shell over the
single-instance channel (ActivateAction on the session bus, the same request over the socket
without one), and the shell does what a press does: the quick bar shows without taking the focus
and the main page gets one quick:toggle. It never starts a second shell; with none running it is
the shell, and shows the bar once it is set up. Calls of the wrong shape change nothing."""

import subprocess
import sys
import time
import unittest

import harness
import observed
from harness import APP_CLASS, loaded

SUBSCRIBE = """
await harness.listen("quick:toggle", (e) => harness.report("toggle", {event: e.event, payload: e.payload}));
return true;
"""

# The main page listens from its start, for a shell that shows the bar right after set-up.
LISTENING_MAIN = """
<script>
harness.listen("quick:toggle", (e) => harness.report("toggle", {event: e.event, payload: e.payload}));
</script>
<p>main page that listens</p>
"""

APPLICATION = "org.freedesktop.Application"
CLIENT = harness.HERE / "tools" / "application_client.py"


class QuickActionCase(harness.ShellTestCase):
    binary = "tessamo-observed"

    def ready(self) -> tuple[int, int]:
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(main)
        return main, quick

    def toggles(self) -> list[dict]:
        return self.site.find_reports("toggle")

    def other_client_in_front(self) -> int:
        other, other_window = self.display.spawn_client()
        self.addCleanup(other.stop)
        self.x.activate(other_window)
        harness.wait_until(lambda: self.x.active_window() == other_window,
                           what="the other client to have the focus")
        return other_window

    def quick_start(self, env=None, name="quick") -> float:
        """`tessamo --quick` (the real program) while the shell runs: ends with 0, having left
        nothing behind. Returns how long it took."""
        second = self.start_shell(binary=harness.shell_binary(), args=["--quick"], env=env,
                                  name=name)
        self.assertEqual(second.wait(30), 0, second.output_tail())
        self.assertEqual(second.tree(), [], "the quick start left processes")
        return time.monotonic() - second.started

    def expect_shown_once(self, quick: int, other_window: int, before: int) -> None:
        harness.wait_until(lambda: self.x.info(quick).viewable, what="quick to be shown")
        harness.wait_until(lambda: len(self.toggles()) > before, what="quick:toggle")
        self.run_js("return 1")  # a round trip: a second event would be here by now
        self.assertEqual([t["data"] for t in self.toggles()[before:]],
                         [{"event": "quick:toggle", "payload": None}])
        self.assertEqual(self.x.active_window(), other_window)
        self.assertNotIn("FOCUSED", self.x.net_wm_state(quick))
        # Still the one shell: its two windows are all there is of the program.
        self.assertTrue(self.shell.alive(), self.shell.output_tail())
        for w in self.x.client_windows(wm_class=APP_CLASS):
            self.assertEqual(self.x.pid(w), self.shell.pid)


class QuickActionTest(QuickActionCase):
    def test_the_running_shell_shows_the_bar_over_the_bus_and_over_the_socket(self):
        main, quick = self.ready()
        self.assertTrue(self.run_js(SUBSCRIBE))
        other_window = self.other_client_in_front()
        for n, (how, env) in enumerate((("bus", None),
                                        ("socket", {"DBUS_SESSION_BUS_ADDRESS": None}))):
            with self.subTest(how):
                before = len(self.toggles())
                took = self.quick_start(env=env, name=f"quick-{how}")
                self.expect_shown_once(quick, other_window, before)
                print(f"\n--quick over the {how}: {took * 1000:.0f} ms to hand over",
                      file=sys.stderr)
                # The shell hides it again as a page would.
                self.assertIsNone(self.run_js(
                    "return await harness.invoke('hide_quick')", page="/quick"))
                harness.wait_until(lambda: not self.x.info(quick).viewable,
                                   what="quick to be hidden again")
        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())

    def call(self, method: str, type_: str | None = None, value: str | None = None) -> str:
        """The D-Bus error name of the answer to a call of the shell's application interface,
        "ok" for success (tools/application_client.py)."""
        env = {**self.display.env(), "DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        names = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"],
            env=env, capture_output=True, text=True, check=True,
            timeout=60 * harness.timeout_scale()).stdout
        [name] = [n for n in names.replace("'", " ").replace(",", " ").replace("[", " ").split()
                  if n.startswith(APP_CLASS + ".Instance.")]
        argv = ["/usr/bin/python3", str(CLIENT), self.bus.address, name,
                "/" + APP_CLASS.replace(".", "/"), method]
        if type_ is not None:
            argv += [type_, value]
        return subprocess.run(argv, env=env, capture_output=True, text=True, check=True,
                              timeout=180 * harness.timeout_scale()).stdout.strip()

    def test_calls_of_the_wrong_shape_change_nothing(self):
        main, quick = self.ready()
        self.assertTrue(self.run_js(SUBSCRIBE))
        invalid = "org.freedesktop.DBus.Error.InvalidArgs"
        cases = [
            ("Activate", "(s)", "('quick',)", invalid),
            ("Activate", "(u)", "(7,)", invalid),
            ("Activate", None, None, invalid),
            ("ActivateAction", "(s)", "('quick',)", invalid),
            ("ActivateAction", "(uava{sv})", "(7, [], {})", invalid),
            ("ActivateAction", "(sasa{sv})", "('quick', [], {})", invalid),
            ("ActivateAction", "(sava{sv})", "('quick', [<'x'>], {})", invalid),
            ("ActivateAction", "(sava{sv})", "('print', [], {})", invalid),
            ("Open", "(asa{sv})", "(['file:///etc/passwd'], {})",
             "org.freedesktop.DBus.Error.NotSupported"),
            ("Open", "(sa{sv})", "('file:///etc/passwd', {})", invalid),
            ("Quit", None, None, "org.freedesktop.DBus.Error.UnknownMethod"),
        ]
        for method, type_, value, error in cases:
            with self.subTest(method=method, args=value):
                self.assertEqual(self.call(method, type_, value), error)
        self.run_js("return 1")
        self.assertTrue(self.shell.alive(), self.shell.output_tail())
        self.assertFalse(self.x.info(quick).viewable)
        self.assertEqual(self.toggles(), [])
        diagnostics = [text for _, _, text in observed.log(self.shell, "single-instance")]
        for expected in ('no action "print"', "takes no parameter", "opens no files"):
            self.assertTrue(any(expected in d for d in diagnostics), diagnostics)
        # The well-formed call still works.
        other_window = self.other_client_in_front()
        self.assertEqual(self.call("ActivateAction", "(sava{sv})", "('quick', [], {})"), "ok")
        self.expect_shown_once(quick, other_window, 0)
        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())


class QuickActionFirstStartTest(QuickActionCase):
    launch = False

    def prepare(self):
        self.site.add_page("/", LISTENING_MAIN)

    def test_with_no_shell_running_the_quick_start_is_the_shell_and_shows_the_bar(self):
        self.shell = self.start_shell(binary=harness.shell_binary(), args=["--quick"])
        # Both windows come up: the main one and, right after set-up, the bar.
        shown = harness.wait_until(
            lambda: self._check_running() or (lambda ws: len(ws) == 2 and ws)(
                [w for w in self.shell.windows() if self.x.info(w).viewable]),
            what="both windows to be shown")
        [quick] = [w for w in shown if self.x.geometry(w).size == (420, 76)]
        [main] = [w for w in shown if w != quick]
        self._main = (self.shell.pid, main)
        self.wait_for_report(loaded("/"))
        harness.wait_until(lambda: self.toggles(), what="quick:toggle in the main page")
        self.run_js("return 1")
        self.assertEqual(len(self.toggles()), 1, self.toggles())
        self.assertTrue(self.x.info(main).viewable)
        # It is the running shell now: a second --quick hands over to it.
        before = len(self.toggles())
        self.assertIsNone(self.run_js("return await harness.invoke('hide_quick')", page="/quick"))
        harness.wait_until(lambda: not self.x.info(quick).viewable, what="quick to be hidden")
        other_window = self.other_client_in_front()
        self.quick_start()
        self.expect_shown_once(quick, other_window, before)
        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())


if __name__ == "__main__":
    unittest.main()
