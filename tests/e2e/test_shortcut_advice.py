"""When the quick dictation shortcut does not reach the shell whatever has the focus, the user is
told once, by a desktop notification (a recorder of the notification service on the test's
private bus), why and what to do: add a shortcut of the desktop's own that runs the shell with
--quick. On GNOME the notification offers to add it through GNOME's own settings schemas (the
real dconf service on the test's bus), and adds it only when the user chooses so; the command it
writes then does what a press does. Runs build/tessamo-observed, which prints its diagnostics."""

import contextlib
import shlex
import subprocess
import sys
import time
import unittest

import harness
import observed
from harness import loaded
from recorder import NotificationRecorder
from test_shortcut_portal import PortalCase

SUBSCRIBE = """
await harness.listen("quick:toggle", (e) => harness.report("toggle", {event: e.event, payload: e.payload}));
return true;
"""

MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
ENTRY = MEDIA_KEYS + ".custom-keybinding"


class GnomeAdviceTest(PortalCase):
    """GNOME 43-47 in a Wayland session: its portal has no GlobalShortcuts, there is no KDE
    service, and the X11 grab through Xwayland sees keys only while an X11 window has the
    focus."""

    def gsettings(self, *argv: str) -> str:
        return subprocess.run(["gsettings", *argv], env=self.portal_env, capture_output=True,
                              text=True, check=True, timeout=60 * harness.timeout_scale()
                              ).stdout.strip()

    def custom_shortcuts(self) -> list[str]:
        text = self.gsettings("get", MEDIA_KEYS, "custom-keybindings")
        return [p for p in text.removeprefix("@as ").strip("[]").replace("'", "").split(", ") if p]

    def test_gnome_is_offered_the_shortcut_and_gets_it_only_when_the_user_chooses(self):
        harness.require_tools("gsettings")
        (self.workdir / "portals" / "tessamotest.portal").unlink()
        recorder = NotificationRecorder(self)
        env = {"XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME"}
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        self.start_front_end(stack)
        self.shell = self.start_shell(binary=observed.BINARY, env=env)
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(main)
        self.assertTrue(self.run_js(SUBSCRIBE))

        notice = recorder.wait_for_notify()
        self.assertEqual(observed.routes(self.shell), ["x11"])
        self.assertEqual(notice["summary"], "Quick dictation shortcut unavailable")
        self.assertIn("Ctrl+Shift+Space does not reach Tessamo everywhere: this desktop gives it "
                      "to Tessamo only while an X11 window has the focus.", notice["body"])
        self.assertIn("GNOME's keyboard shortcuts", notice["body"])
        self.assertEqual(notice["actions"], ["add-shortcut", "Add Shortcut"])
        # Nothing is added before the user says so.
        self.run_js("return 1")
        self.assertEqual(self.custom_shortcuts(), [])

        recorder.invoke(notice["id"], "add-shortcut")
        [path] = harness.wait_until(self.custom_shortcuts, what="GNOME's custom shortcut")
        entry = f"{ENTRY}:{path}"
        command = self.gsettings("get", entry, "command").strip("'")
        self.assertEqual(self.gsettings("get", entry, "binding"), "'<Control><Shift>space'")
        self.assertEqual(self.gsettings("get", entry, "name"), "'Tessamo quick dictation'")
        self.assertTrue(command.endswith(" --quick"), command)
        self.assertIn(command, notice["body"])
        print(f"\nGNOME custom shortcut {path}: {command}", file=sys.stderr)

        # What GNOME's settings daemon runs on the binding: the bar shows, the page hears it once.
        other, other_window = self.display.spawn_client()
        self.addCleanup(other.stop)
        self.x.activate(other_window)
        harness.wait_until(lambda: self.x.active_window() == other_window,
                           what="the other client to have the focus")
        ran = subprocess.run(shlex.split(command), env=self.shell.env, capture_output=True,
                             text=True, timeout=60 * harness.timeout_scale())
        self.assertEqual(ran.returncode, 0, ran.stderr)
        harness.wait_until(lambda: self.x.info(quick).viewable, what="quick to be shown")
        harness.wait_until(lambda: self.site.find_reports("toggle"), what="quick:toggle")
        self.run_js("return 1")
        self.assertEqual(len(self.site.find_reports("toggle")), 1)
        self.assertEqual(self.x.active_window(), other_window)
        self.assertEqual(len(recorder.calls("Notify")), 1, "told more than once")
        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())

        # The next start finds the shortcut there and says nothing.
        seq = self.site.last_seq()
        self.case_started = time.time()
        self.shell = self.start_shell(binary=observed.BINARY, env=env, name="again")
        self._main = None
        self.main_window()
        self.wait_for_report(loaded("/"), after=seq)
        harness.wait_until(lambda: any("runs " + command in text for _, _, text in
                                       observed.log(self.shell, "tessamo_lib")),
                           what="the shell to find GNOME's shortcut")
        self.assertEqual(len(recorder.calls("Notify")), 1)


class TakenAdviceTest(harness.ShellTestCase):
    """An X11 session where another program holds Ctrl+Shift+Space, on a desktop that takes no
    custom shortcuts from applications: the notification says how, and offers nothing."""

    launch = False

    def test_the_user_is_told_what_to_do(self):
        grabber = subprocess.Popen([str(harness.build_dir() / "tests" / "e2e-grab-key")],
                                   env=self.display.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(grabber.stdout.close)
        self.addCleanup(grabber.wait)
        self.addCleanup(grabber.kill)
        self.assertEqual(grabber.stdout.readline().strip(), "grabbed")
        recorder = NotificationRecorder(self)
        self.shell = self.start_shell(binary=observed.BINARY)
        self.main_window()
        self.wait_for_report(loaded("/"))
        notice = recorder.wait_for_notify()
        self.assertEqual(notice["summary"], "Quick dictation shortcut unavailable")
        self.assertIn("another program already uses it", notice["body"])
        self.assertIn("add a keyboard shortcut in your desktop's settings that runs",
                      notice["body"])
        self.assertIn(" --quick", notice["body"])
        self.assertEqual(notice["actions"], [])
        self.run_js("return 1")
        self.assertEqual(len(recorder.calls("Notify")), 1)


if __name__ == "__main__":
    unittest.main()
