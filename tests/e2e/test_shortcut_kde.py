"""The quick dictation shortcut on KDE Plasma's Wayland session: the real kwin_wayland 5.27
(headless) with the real xdg-desktop-portal and its KDE back-end on the session bus. The KDE
portal cannot tell which application asks (it places applications by their systemd scope), so
it binds nothing; the shell falls back to KDE's own global shortcut service, which KWin serves,
and registers the shortcut there under the application's identifier, where System Settings lists
it. A press through KWin's own input path, while a Wayland program has the focus, shows the bar
and reaches the page once; that program keeps the focus and never sees the space."""

import sys
import unittest
from pathlib import Path

import compositors
import harness
import observed
from harness import loaded

FRONT_END = Path("/usr/libexec/xdg-desktop-portal")
KDE_BACKEND = Path("/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde")

SUBSCRIBE = """
await harness.listen("quick:toggle", (e) => harness.report("toggle", {event: e.event, payload: e.payload}));
return true;
"""


class KdeShortcutTest(compositors.CompositorTestCase):
    compositor = compositors.KWin
    launch = False

    def setUp(self):
        for path in (FRONT_END, KDE_BACKEND):
            if not path.exists():
                self.fail(f"{path} is missing (make deps installs xdg-desktop-portal-kde)")
        super().setUp()
        env = self.display.env()
        self.kde_portal = harness.Process([str(KDE_BACKEND)], env, self.logs,
                                          "xdg-desktop-portal-kde")
        self.addCleanup(self.kde_portal.stop)
        self.front_end = harness.Process([str(FRONT_END), "--verbose"], env, self.logs,
                                         "xdg-desktop-portal")
        self.addCleanup(self.front_end.stop)
        harness.wait_until(lambda: self.alive(self.front_end, self.kde_portal) and "true" in
                           self.display.run("gdbus", "call", "--session", "--dest",
                                            "org.freedesktop.DBus", "--object-path",
                                            "/org/freedesktop/DBus", "--method",
                                            "org.freedesktop.DBus.NameHasOwner",
                                            "org.freedesktop.portal.Desktop"),
                           what="the desktop portal on the session bus")

    @staticmethod
    def alive(*processes: harness.Process) -> bool:
        for p in processes:
            if not p.alive():
                raise harness.Abort(f"{p.name} exited\n{p.output_tail()}")
        return True

    def toggles(self) -> list[dict]:
        return self.site.find_reports("toggle")

    def test_the_shortcut_goes_through_kde_and_a_press_shows_the_bar(self):
        self.shell = self.start_shell(binary=observed.BINARY)
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(main)
        self.assertTrue(self.run_js(SUBSCRIBE))
        [route] = harness.wait_until(lambda: observed.routes(self.shell) or (
            self.alive(self.shell) and None), what="the shortcut to be bound")
        log = observed.log(self.shell, "hotkey")
        print(f"\nKDE Plasma (kwin_wayland): route {route}; " + "; ".join(
            text for _, _, text in log), file=sys.stderr)
        self.assertEqual(route, "kglobalaccel", log)

        # System Settings reads the shortcuts from here.
        shortcuts = harness.wait_until(lambda: (lambda text: "[health.larkspindale.tessamo]"
                                                in text and text)(
            (self.home.config / "kglobalshortcutsrc").read_text()),
            what="the shortcut in KDE's shortcut settings")
        section = shortcuts.split("[health.larkspindale.tessamo]", 1)[1].split("\n[", 1)[0]
        self.assertIn("_k_friendly_name=Tessamo", section)
        self.assertRegex(section, r"\nControl\+Shift\+Space=Ctrl\+Shift\+Space,[^,\n]*,"
                                  r"Show the quick dictation bar\n")
        # Its default too, for System Settings' "reset to default": Qt's Ctrl+Shift+Space.
        default = self.display.run(
            "gdbus", "call", "--session", "--dest", "org.kde.kglobalaccel", "--object-path",
            "/kglobalaccel", "--method", "org.kde.KGlobalAccel.defaultShortcut",
            "['health.larkspindale.tessamo', 'Control+Shift+Space', 'Tessamo', "
            "'Show the quick dictation bar']")
        self.assertEqual(default.strip(), "([100663328],)")

        client = self.display.spawn_client()
        client.wait_for_focus()
        for n in (1, 2):
            self.display.key("ctrl+shift+space")
            harness.wait_until(lambda: self.x.info(quick).viewable, what="quick to be shown")
            harness.wait_until(lambda: len(self.toggles()) >= n, what=f"quick:toggle {n}")
            self.run_js("return 1")  # a round trip: another event would be here by now
            self.assertEqual(len(self.toggles()), n, self.toggles())
        # The other program kept the keyboard and never got the space.
        self.display.key("x")
        client.wait_for_key("x", press="x")
        self.assertTrue(client.has_focus())
        self.assertNotIn("space", client.keys())
        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())


if __name__ == "__main__":
    unittest.main()
