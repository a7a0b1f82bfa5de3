"""The quick dictation shortcut in a Wayland session: through the desktop portal's
GlobalShortcuts interface when the portal binds it, else through the next route. The front end is
Debian's real xdg-desktop-portal on the test's private session bus; the desktop's side of it is
our own back-end (tools/shortcuts_portal_backend.py), registered as a desktop's portal back-end
is and recording every call it gets. What the real front end would never pass on (messages of the
wrong types) comes from a stand-in for the whole portal (tools/malformed_portal.py).

The shell is build/tessamo-observed: the route it took is in its diagnostics.

xdg-desktop-portal 1.16 (Debian 12) picks back-ends by the UseIn key of their .portal file
against XDG_CURRENT_DESKTOP in $XDG_DESKTOP_PORTAL_DIR; later versions read portals.conf. Both
are written, so the test holds for either."""

import contextlib
import dataclasses
import json
import subprocess
import time
import unittest
from pathlib import Path

import harness
import observed
from harness import loaded

FRONT_END = Path("/usr/libexec/xdg-desktop-portal")
BACKEND = harness.HERE / "tools" / "shortcuts_portal_backend.py"
MALFORMED = harness.HERE / "tools" / "malformed_portal.py"
BACKEND_NAME = "org.freedesktop.impl.portal.desktop.tessamotest"
PORTAL_NAME = "org.freedesktop.portal.Desktop"
DESKTOP = "tessamo-test"

SUBSCRIBE = """
await harness.listen("quick:toggle", (e) => harness.report("toggle", {event: e.event, payload: e.payload}));
return true;
"""


def messages(shell: harness.Shell) -> str:
    """Every diagnostic of the shell, one a line."""
    return "\n".join(text for _, _, text in observed.log(shell))


class PortalCase(harness.ShellTestCase):
    launch = False

    def setUp(self):
        harness.require_tools("gdbus")
        if not FRONT_END.exists():
            self.fail(f"{FRONT_END} is missing (make deps installs xdg-desktop-portal)")
        super().setUp()
        self.portal_env = self.write_portal_config()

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

    # --- the desktop's side

    def start_backend(self, stack: contextlib.ExitStack, *args: str) -> harness.LineWatch:
        """The stand-in back-end (with the given answers) and the real front end over it."""
        backend = harness.LineWatch(["/usr/bin/python3", str(BACKEND), BACKEND_NAME, *args],
                                    self.portal_env, self.logs, "portal-backend")
        stack.callback(backend.stop)
        harness.wait_until(lambda: self.calls(backend, "ready") or self.check_alive(
            backend.process), what="the portal back-end to own its name")
        self.start_front_end(stack)
        return backend

    def start_front_end(self, stack: contextlib.ExitStack) -> None:
        front_end = harness.Process([str(FRONT_END), "--verbose"], self.portal_env, self.logs,
                                    "xdg-desktop-portal")
        stack.callback(front_end.stop)
        harness.wait_until(lambda: self.check_alive(front_end) or self.has_owner(PORTAL_NAME),
                           what="xdg-desktop-portal on the session bus")

    def start_malformed(self, stack: contextlib.ExitStack, answer: str) -> harness.LineWatch:
        portal = harness.LineWatch(["/usr/bin/python3", str(MALFORMED), f"--answer={answer}"],
                                   self.portal_env, self.logs, "malformed-portal")
        stack.callback(portal.stop)
        harness.wait_until(lambda: self.calls(portal, "ready") or self.check_alive(
            portal.process), what="the stand-in portal to own its name")
        return portal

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

    @staticmethod
    def calls(watch: harness.LineWatch, kind: str | None = None) -> list[dict]:
        out = []
        for line in watch.snapshot():
            try:
                call = json.loads(line)
            except ValueError:
                continue
            if kind is None or call.get("call") == kind or kind in call:
                out.append(call)
        return out

    def control(self, dest: str, method: str, *args: str) -> None:
        self.gdbus("call", "--session", "--dest", dest, "--object-path", "/org/tessamo/test",
                   "--method", method, *args)

    # --- the shell

    def start_observed(self, stack: contextlib.ExitStack, name: str) -> harness.Shell:
        """The shell in a Wayland session as it tells one; its windows still go to the X
        server. Ready when both pages have loaded and the main page listens for quick:toggle."""
        seq = self.site.last_seq()
        # Pages of an earlier case's shell may have left their questions for work open.
        self.case_started = time.time()
        shell = self.start_shell(binary=observed.BINARY, name=name,
                                 env={"XDG_SESSION_TYPE": "wayland"})
        self.shell = shell
        stack.callback(shell.stop)
        self._main = None
        self.main_window()
        self.wait_for_report(loaded("/"), after=seq)
        self.wait_for_report(loaded("/quick"), after=seq)
        self.assertTrue(self.run_js(SUBSCRIBE))
        return shell

    def run_js(self, code: str, **kwargs):
        return super().run_js(code, asked_since=getattr(self, "case_started", None), **kwargs)

    def wait_for_route(self, shell: harness.Shell) -> str:
        [route] = harness.wait_until(lambda: observed.routes(shell) or self.check_alive(shell),
                                     what="the shortcut to be bound")
        return route

    def toggles(self) -> list[dict]:
        return self.site.find_reports("toggle")

    def expect_one_toggle(self, before: int, press) -> None:
        """`press` shows the quick window and sends exactly one quick:toggle; the other client
        keeps the focus."""
        main = self.main_window()
        quick = self.quick_window(main)
        other, other_window = self.display.spawn_client()
        try:
            self.x.activate(other_window)
            harness.wait_until(lambda: self.x.active_window() == other_window,
                               what="the other client to have the focus")
            press()
            harness.wait_until(lambda: self.x.info(quick).viewable, what="quick to be shown")
            harness.wait_until(lambda: len(self.toggles()) > before,
                               what="quick:toggle in the main page")
            self.run_js("return 1")  # a round trip: a second event would be here by now
            self.assertEqual([t["data"] for t in self.toggles()[before:]],
                             [{"event": "quick:toggle", "payload": None}])
            self.assertEqual(self.x.active_window(), other_window)
        finally:
            other.stop()


class PortalShortcutTest(PortalCase):
    def test_the_shortcut_is_bound_through_the_portal_and_a_press_shows_quick(self):
        with contextlib.ExitStack() as stack:
            backend = self.start_backend(stack)
            shell = self.start_observed(stack, "shell")
            self.assertEqual(self.wait_for_route(shell), "portal")
            binding = self.calls(backend, "BindShortcuts")
            self.assertEqual(len(binding), 1, self.calls(backend))
            self.assertEqual(binding[0]["shortcuts"], [["Control+Shift+Space", {
                "description": "Show the quick dictation bar",
                "preferred_trigger": "CTRL+SHIFT+space"}]])
            [session] = self.calls(backend, "CreateSession")
            self.assertEqual(session["session"], binding[0]["session"])

            # No X11 grab beside the portal: the keys on the X server do nothing.
            quick = self.quick_window()
            self.x.key("ctrl+shift+space")
            self.run_js("return 1")
            self.assertFalse(self.x.info(quick).viewable)
            self.assertEqual(self.toggles(), [])

            def press():
                self.control(BACKEND_NAME, "org.tessamo.test.ShortcutsPortal.Activate",
                             "Control+Shift+Space")
                # A release sends nothing.
                self.control(BACKEND_NAME, "org.tessamo.test.ShortcutsPortal.Deactivate",
                             "Control+Shift+Space")
            self.expect_one_toggle(0, press)

            self.x.close(self.main_window())
            self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())


@dataclasses.dataclass
class Answer:
    name: str
    backend_args: tuple[str, ...] | None  # None: no back-end offers GlobalShortcuts
    reason: str  # what the log gives as the portal's failure
    session_closed: bool  # a session was made, and is closed again


ANSWERS = [
    Answer("CreateSession answers 2", ("--create=2",),
           "the desktop portal refused a session for Control+Shift+Space: "
           "the request was ended by the portal", False),
    Answer("BindShortcuts answers 0 with an empty list", ("--bind=empty",),
           "the desktop portal refused Control+Shift+Space: "
           "it is not among the shortcuts the portal bound", True),
    Answer("BindShortcuts answers 1", ("--bind=1",),
           "the desktop portal refused Control+Shift+Space: the request was cancelled", True),
    Answer("no GlobalShortcuts interface", None,
           "the desktop portal offers no GlobalShortcuts: ", False),
]


class PortalFallbackTest(PortalCase):
    def test_each_refusal_of_the_portal_ends_on_the_x11_grab(self):
        for n, case in enumerate(ANSWERS):
            with self.subTest(case.name), contextlib.ExitStack() as stack:
                if case.backend_args is None:
                    backend = None
                    # The front end with no back-end for shortcuts: it has no such interface.
                    (self.workdir / "portals" / "tessamotest.portal").unlink(missing_ok=True)
                    self.start_front_end(stack)
                else:
                    backend = self.start_backend(stack, *case.backend_args)
                shell = self.start_observed(stack, f"shell-{n}")
                self.assertEqual(self.wait_for_route(shell), "x11", observed.log(shell))
                failures = [text for _, level, text in observed.log(shell, "hotkey")
                            if level == "warn" and "route portal failed: " in text]
                self.assertEqual(len(failures), 1, observed.log(shell))
                self.assertIn("Control+Shift+Space: route portal failed: " + case.reason,
                              failures[0])
                if backend is not None and case.session_closed:
                    harness.wait_until(lambda: self.calls(backend, "Session.Close"),
                                       what="the refused session to be closed")
                # The shell's own warning is not given: a route works.
                self.assertNotIn("quick dictation shortcut unavailable", messages(shell))
                before = len(self.toggles())
                self.expect_one_toggle(before, lambda: self.x.key("ctrl+shift+space"))
                self.x.close(self.main_window())
                self.assertEqual(shell.wait(60), 0, shell.output_tail())


# Signals of the portal's interface in shapes it never sends them in.
MALFORMED_SIGNALS = {
    "no-arguments": "ignored a signal Activated of type ()",
    "strings": "ignored a signal Activated of type (ss)",
    "number-for-id": "ignored a signal Activated of type (outa{sv})",
    "short": "ignored a signal Activated of type (os)",
    "release-as-number": "ignored a signal Deactivated of type (u)",
    "options-as-string": "ignored a signal Activated of type (osts)",
}

# Answers of the wrong types: the portal route fails and the next one binds.
MALFORMED_ANSWERS = {
    "response-type": "the desktop portal refused a session for Control+Shift+Space: "
                     "the desktop portal answered with a Response of type (s)",
    "session-type": "the desktop portal refused a session for Control+Shift+Space: "
                    "no session in its answer",
    "shortcuts-type": "the desktop portal refused Control+Shift+Space: "
                      "it is not among the shortcuts the portal bound",
}


class MalformedPortalTest(PortalCase):
    def test_signals_of_the_wrong_types_are_ignored_and_a_press_still_counts_once(self):
        with contextlib.ExitStack() as stack:
            portal = self.start_malformed(stack, "ok")
            shell = self.start_observed(stack, "shell")
            self.assertEqual(self.wait_for_route(shell), "portal")
            for name in MALFORMED_SIGNALS:
                self.control(PORTAL_NAME, "org.tessamo.test.MalformedPortal.Send", name)
            # The shell reads the signals in order: the last warning means all were read.
            harness.wait_until(lambda: self.check_alive(shell) or all(
                text in messages(shell) for text in MALFORMED_SIGNALS.values()),
                what="a warning for each malformed signal")
            quick = self.quick_window()
            self.assertFalse(self.x.info(quick).viewable)
            self.assertEqual(self.toggles(), [])
            self.expect_one_toggle(0, lambda: self.control(
                PORTAL_NAME, "org.tessamo.test.MalformedPortal.Press"))
            self.assertEqual(len(self.calls(portal, "Press")), 1)
            self.x.close(self.main_window())
            self.assertEqual(shell.wait(60), 0, shell.output_tail())

    def test_answers_of_the_wrong_types_end_on_the_next_route(self):
        for n, (answer, reason) in enumerate(MALFORMED_ANSWERS.items()):
            with self.subTest(answer), contextlib.ExitStack() as stack:
                self.start_malformed(stack, answer)
                shell = self.start_observed(stack, f"shell-{n}")
                self.assertEqual(self.wait_for_route(shell), "x11", observed.log(shell))
                self.assertIn("route portal failed: " + reason, messages(shell))
                before = len(self.toggles())
                self.expect_one_toggle(before, lambda: self.x.key("ctrl+shift+space"))
                self.x.close(self.main_window())
                self.assertEqual(shell.wait(60), 0, shell.output_tail())


if __name__ == "__main__":
    unittest.main()
