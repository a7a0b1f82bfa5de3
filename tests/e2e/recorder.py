"""The notification service's stand-in (tools/notification_recorder.py) on a test's private
session bus: what the shell sent it, and what a user (or a faulty service) does back."""

from __future__ import annotations

import json
from typing import Callable

import harness

TOOL = harness.HERE / "tools" / "notification_recorder.py"
DEST = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
OWN = "org.tessamo.e2e.NotificationRecorder"


def gvariant_string(text: str) -> str:
    """`text` as a string in GVariant's text format, as gdbus reads its arguments."""
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


class NotificationRecorder:
    def __init__(self, case: harness.ShellTestCase, *options: str):
        env = case.display.env(DBUS_SESSION_BUS_ADDRESS=case.bus.address)
        # Debian's python3, which has python3-gi.
        self.watch = harness.LineWatch(["/usr/bin/python3", str(TOOL), *options], env, case.logs,
                                       "recorder")
        case.addCleanup(self.watch.stop)
        self.x = harness.X(env)
        harness.wait_until(lambda: self.calls("owned"),
                           what="the recorder to own org.freedesktop.Notifications")

    def calls(self, kind: str | None = None) -> list[dict]:
        out = []
        for line in self.watch.snapshot():
            try:
                call = json.loads(line)
            except ValueError:
                continue
            if kind is None or call.get("call") == kind:
                out.append(call)
        return out

    def wait_for_notify(self, match: Callable[[dict], bool] = lambda c: True,
                        timeout: float = 60, after: int = 0) -> dict:
        """The first Notify call after the first `after` ones that `match` accepts."""
        def found():
            return [c for c in self.calls("Notify")[after:] if match(c)]
        return harness.wait_until(found, timeout, what="a Notify call")[0]

    def _call(self, method: str, *args: str) -> None:
        self.x.run("gdbus", "call", "--session", "--dest", DEST, "--object-path", PATH,
                   "--method", f"{OWN}.{method}", *args)

    def click(self, notification_id: int) -> None:
        self._call("Click", str(notification_id))

    def invoke(self, notification_id: int, action: str) -> None:
        self._call("Invoke", str(notification_id), gvariant_string(action))

    def dismiss(self, notification_id: int) -> None:
        self._call("Dismiss", str(notification_id))

    def send(self, signal: str, arguments: str) -> None:
        """The signal with `arguments` (a tuple in GVariant text format) as they are."""
        self._call("Send", gvariant_string(signal), gvariant_string(arguments))
