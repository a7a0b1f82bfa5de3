"""The quick dictation shortcut in a Wayland session: through the desktop portal's
GlobalShortcuts interface, not an X11 key grab. The front end is Debian's real
xdg-desktop-portal on the test's private session bus; the desktop's side of it is our own
back-end (tools/shortcuts_portal_backend.py), registered as a desktop's portal back-end is and
recording every call it gets.

xdg-desktop-portal 1.16 (Debian 12) picks back-ends by the UseIn key of their .portal file
against XDG_CURRENT_DESKTOP in $XDG_DESKTOP_PORTAL_DIR; later versions read portals.conf. Both
are written, so the test holds for either."""

import json
import subprocess
import unittest
from pathlib import Path

import harness
from harness import loaded

FRONT_END = Path("/usr/libexec/xdg-desktop-portal")
BACKEND = harness.HERE / "tools" / "shortcuts_portal_backend.py"
BACKEND_NAME = "org.freedesktop.impl.portal.desktop.tessamotest"
DESKTOP = "tessamo-test"
PROBE = harness.build_dir() / "tests" / "tessamo-startup-probe"

SUBSCRIBE = """
await harness.listen("quick:toggle", (e) => harness.report("toggle", {event: e.event, payload: e.payload}));
return true;
"""


class PortalCase(harness.ShellTestCase):
    launch = False
    refuse = False

    def setUp(self):
        harness.require_tools("gdbus")
        if not FRONT_END.exists():
            self.fail(f"{FRONT_END} is missing (make deps installs xdg-desktop-portal)")
        super().setUp()
        self.portal_env = self.write_portal_config()
        self.backend = harness.LineWatch(
            ["/usr/bin/python3", str(BACKEND), BACKEND_NAME] + (["--refuse"] if self.refuse else []),
            self.portal_env, self.logs, "portal-backend")
        self.addCleanup(self.backend.stop)
        harness.wait_until(lambda: self.calls("ready") or self.check_alive(self.backend.process),
                           what="the portal back-end to own its name")
        self.front_end = harness.Process([str(FRONT_END), "--verbose"], self.portal_env,
                                         self.logs, "xdg-desktop-portal")
        self.addCleanup(self.front_end.stop)
        harness.wait_until(lambda: self.check_alive(self.front_end) or self.has_owner(
            "org.freedesktop.portal.Desktop"), what="xdg-desktop-portal on the session bus")
        # A Wayland session as the shell tells it; the windows still go to the X server. The
        # probe is the shell with its diagnostics on stderr (but without the page bridge, which
        # it does not find beside itself).
        self.shell = self.start_shell(binary=PROBE if self.refuse else None,
                                      args=["log-to-stderr"] if self.refuse else [],
                                      env={"XDG_SESSION_TYPE": "wayland"})

    def write_portal_config(self) -> dict:
        portals = self.workdir / "portals"
        portals.mkdir()
        (portals / "tessamotest.portal").write_text(
            f"[portal]\nDBusName={BACKEND_NAME}\n"
            "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;\n"
            f"UseIn={DESKTOP}\n")
        conf = self.home.config / "xdg-desktop-portal"
        conf.mkdir(parents=True, exist_ok=True)
        (conf / "portals.conf").write_text(
            "[preferred]\ndefault=none\norg.freedesktop.impl.portal.GlobalShortcuts=tessamotest\n")
        return {**self.display.env(**self.home.env()),
                "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
                "XDG_DESKTOP_PORTAL_DIR": str(portals), "XDG_CURRENT_DESKTOP": DESKTOP,
                "XDG_DATA_DIRS": f"{self.workdir}:/usr/share"}

    @staticmethod
    def check_alive(process: harness.Process) -> bool:
        if not process.alive():
            raise harness.Abort(f"{process.name} exited\n{process.output_tail()}")
        return False

    def gdbus(self, *argv: str) -> str:
        return subprocess.run(["gdbus", *argv], env=self.portal_env, capture_output=True,
                              text=True, timeout=60 * harness.timeout_scale(), check=True).stdout

    def has_owner(self, name: str) -> bool:
        return "true" in self.gdbus("call", "--session", "--dest", "org.freedesktop.DBus",
                                    "--object-path", "/org/freedesktop/DBus", "--method",
                                    "org.freedesktop.DBus.NameHasOwner", name)

    def calls(self, kind: str | None = None) -> list[dict]:
        out = []
        for line in self.backend.snapshot():
            try:
                call = json.loads(line)
            except ValueError:
                continue
            if kind is None or call.get("call") == kind or kind in call:
                out.append(call)
        return out

    def press(self, method: str = "Activate") -> None:
        """The user presses (Activate) or lets go of (Deactivate) the bound shortcut."""
        self.gdbus("call", "--session", "--dest", BACKEND_NAME, "--object-path",
                   "/org/tessamo/test", "--method", f"org.tessamo.test.ShortcutsPortal.{method}",
                   "Control+Shift+Space")

    def toggles(self) -> list[dict]:
        return self.site.find_reports("toggle")


class PortalShortcutTest(PortalCase):
    def test_the_shortcut_is_bound_through_the_portal_and_a_press_shows_quick(self):
        binding = harness.wait_until(lambda: self.calls("BindShortcuts"),
                                     what="the shell to bind its shortcut")
        self.assertEqual(len(binding), 1, self.calls())
        self.assertEqual(binding[0]["shortcuts"], [["Control+Shift+Space", {
            "description": "Show the quick dictation bar",
            "preferred_trigger": "CTRL+SHIFT+space"}]])
        [session] = self.calls("CreateSession")
        self.assertEqual(session["session"], binding[0]["session"])

        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(main)
        self.assertTrue(self.run_js(SUBSCRIBE))
        # No X11 grab beside the portal: the keys on the X server do nothing.
        self.x.key("ctrl+shift+space")
        self.run_js("return 1")
        self.assertFalse(self.x.info(quick).viewable)
        self.assertEqual(self.toggles(), [])

        other, other_window = self.display.spawn_client()
        self.addCleanup(other.stop)
        self.x.activate(other_window)
        harness.wait_until(lambda: self.x.active_window() == other_window,
                           what="the other client to have the focus")
        self.press("Activate")
        harness.wait_until(lambda: self.x.info(quick).viewable, what="quick to be shown")
        harness.wait_until(lambda: self.toggles(), what="quick:toggle in the main page")
        self.press("Deactivate")  # a release sends nothing
        harness.wait_until(lambda: self.calls("Deactivate"), what="the release")
        self.run_js("return 1")
        self.assertEqual([t["data"] for t in self.toggles()],
                         [{"event": "quick:toggle", "payload": None}])
        self.assertEqual(self.x.active_window(), other_window)

        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())


class RefusedPortalShortcutTest(PortalCase):
    refuse = True

    def test_a_refusal_is_a_warning_and_the_shell_runs_on(self):
        harness.wait_until(lambda: self.calls("BindShortcuts"), what="the shell to ask")
        harness.wait_until(lambda: "quick dictation shortcut unavailable" in self.shell.stderr()
                           or self.check_alive(self.shell), what="the warning")
        self.assertIn("log tessamo_lib: quick dictation shortcut unavailable: the desktop portal "
                      "refused Control+Shift+Space: the request was cancelled",
                      self.shell.stderr())
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.quick_window(main)
        self.assertTrue(self.shell.alive())
        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())


if __name__ == "__main__":
    unittest.main()
