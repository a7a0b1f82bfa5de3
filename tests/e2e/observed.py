"""build/tessamo-observed: the real shell that prints what its web views do on stdout, one JSON
line each ({"event": "page" | "menu", "window": "main" | "quick", ...}), and each diagnostic
written to the logging facade ({"event": "log", "target", "level", "message"})."""

import json
import re
import re

import harness

BINARY = harness.build_dir() / "tessamo-observed"


def events(shell: harness.Shell, kind: str, window: str | None = None) -> list[dict]:
    out = []
    for line in shell.stdout().splitlines():
        try:
            e = json.loads(line)
        except ValueError:
            continue
        if e.get("event") == kind and (window is None or e.get("window") == window):
            out.append(e)
    return out


def log(shell: harness.Shell, target: str | None = None) -> list[tuple[str, str, str]]:
    """(target, level, text) of each diagnostic of a shell started with --log."""
    out = []
    for line in shell.stderr().splitlines():
        head, sep, text = line.partition(": ")
        parts = head.split(" ")
        if not sep or len(parts) != 3 or parts[0] != "log":
            continue
        if target is None or parts[1] == target:
            out.append((parts[1], parts[2], text))
    return out


def routes(shell: harness.Shell) -> list[str]:
    """The routes that bound a global shortcut, in order: "portal", "kglobalaccel", "x11"."""
    out = []
    for _, level, text in log(shell, "hotkey"):
        m = re.match(r"^\S+: route (\S+) bound it ", text)
        if m and level == "info":
            out.append(m.group(1))
    return out


def log(shell: harness.Shell, target: str | None = None) -> list[tuple[str, str, str]]:
    """(target, level, message) of each diagnostic the shell wrote."""
    return [(e.get("target", ""), e.get("level", ""), e.get("message", ""))
            for e in events(shell, "log") if target is None or e.get("target") == target]


def routes(shell: harness.Shell) -> list[str]:
    """The routes that bound a global shortcut, in order: "portal", "kglobalaccel", "x11"."""
    out = []
    for _, level, text in log(shell, "hotkey"):
        m = re.match(r"^\S+: route (\S+) bound it ", text)
        if m and level == "info":
            out.append(m.group(1))
    return out
