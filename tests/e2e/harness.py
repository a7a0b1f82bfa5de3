"""End-to-end harness: runs the real shell under Xvfb + openbox against a local test site and
observes it from outside, the way a user's desktop would: X windows and their properties, pages
reporting over HTTP, the exit status.

Python standard library only; the X side goes through the usual command-line tools (Xvfb,
openbox, xprop, xwininfo, xev, xdotool, wmctrl). Every wait polls for what it expects with a
deadline; nothing sleeps for a fixed time.

Typical use:

    class MyTest(harness.ShellTestCase):
        def test_something(self):
            main = self.main_window()
            self.wait_for_report(harness.loaded("/"))
            self.assertEqual(self.run_js("return document.title"), "...")
"""

from __future__ import annotations

import dataclasses
import http.server
import json
import os
import re
import select
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
from pathlib import Path
from typing import Any, Callable, Iterable

HERE = Path(__file__).resolve().parent
SOURCE_DIR = HERE.parent.parent
SITE_DIR = HERE / "site"
DEFAULT_SITE_URL = "http://127.0.0.1:18431/"

APP_CLASS = "health.larkspindale.tessamo"
APP_TITLE = "Tessamo"


def build_dir() -> Path:
    """The CMake build tree under test: $TESSAMO_BUILD_DIR (set by CTest) or ./build."""
    return Path(os.environ.get("TESSAMO_BUILD_DIR", SOURCE_DIR / "build")).resolve()


def _configured_site_url() -> str:
    """The local site address that the build under test has built in (its CMake cache says
    which), so a build configured for another port is tested on that port."""
    cache = build_dir() / "CMakeCache.txt"
    try:
        for line in cache.read_text(errors="replace").splitlines():
            if line.startswith("TESSAMO_LOCAL_SITE_URL:"):
                return line.partition("=")[2].strip() or DEFAULT_SITE_URL
    except OSError:
        pass
    return DEFAULT_SITE_URL


SITE_URL = _configured_site_url()
SITE_HOST = urllib.parse.urlsplit(SITE_URL).hostname or "127.0.0.1"
SITE_PORT = urllib.parse.urlsplit(SITE_URL).port or 80

# The same server reached under other origins, for cross-origin cases.
OTHER_ORIGIN_URL = f"http://127.0.0.2:{SITE_PORT}/"
LOCALHOST_URL = f"http://localhost:{SITE_PORT}/"


def timeout_scale() -> float:
    """$TESSAMO_E2E_TIMEOUT_SCALE stretches every deadline, for very slow machines."""
    try:
        return max(float(os.environ.get("TESSAMO_E2E_TIMEOUT_SCALE", "1")), 0.1)
    except ValueError:
        return 1.0


class WaitTimeout(AssertionError):
    pass


class Abort(AssertionError):
    """Raised inside a wait to end it at once: what it waits for can no longer happen."""


def wait_until(fn: Callable[[], Any], timeout: float = 60, interval: float = 0.05,
               what: str | None = None) -> Any:
    """Call fn until it returns something truthy and return that. Exceptions raised by fn count
    as "not yet" (a window that does not exist yet, a tool that lost a race); the last value or
    exception is part of the message when the deadline passes."""
    deadline = time.monotonic() + timeout * timeout_scale()
    last: Any = None
    last_error: BaseException | None = None
    delay = 0.02
    while True:
        try:
            value = fn()
            if value:
                return value
            last, last_error = value, None
        except Abort:
            raise
        except Exception as e:  # noqa: BLE001 - "not yet", reported at the deadline
            last_error = e
        if time.monotonic() >= deadline:
            detail = f"last error: {last_error!r}" if last_error else f"last value: {last!r}"
            raise WaitTimeout(f"timed out after {timeout * timeout_scale():.0f}s waiting for "
                              f"{what or getattr(fn, '__name__', 'condition')}; {detail}")
        time.sleep(delay)
        delay = min(delay * 2, max(interval, 0.02))


def require_tools(*tools: str) -> None:
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise RuntimeError(f"missing tools for the end-to-end tests: {', '.join(missing)} "
                           f"(run `make deps`)")


# --------------------------------------------------------------------------------------------
# Processes


def _session_members(sid: int, descendants: bool) -> list[int]:
    """Pids of live processes in session sid and, with descendants (only while pid sid is
    ours and alive, so never a stranger that reused the number), those descended from it."""
    parents: dict[int, int] = {}
    members: set[int] = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # pid (comm) state ppid pgrp session ...; comm may hold spaces and parentheses.
        fields = stat[stat.rfind(")") + 2:].split()
        if fields[0] == "Z":
            continue
        pid, ppid, session = int(entry), int(fields[1]), int(fields[3])
        parents[pid] = ppid
        if session == sid:
            members.add(pid)
    for pid in list(parents) if descendants else []:
        p, hops = pid, 0
        while p > 1 and hops < 64:
            if p == sid:
                members.add(pid)
                break
            p, hops = parents.get(p, 0), hops + 1
    return sorted(members)


@dataclasses.dataclass(frozen=True)
class User:
    """Whom a process runs as, when not as the test itself (sway refuses to run as root)."""
    name: str
    uid: int
    gid: int


class Process:
    """A child process in a session of its own, with its output in files; stop() ends it and
    everything it started (web processes included) whatever state it is in. With `user`, it runs
    as that user (the test must be root then)."""

    def __init__(self, argv: list[str], env: dict[str, str], log_dir: Path, name: str,
                 pass_fds: tuple[int, ...] = (), stdout_pipe: bool = False,
                 user: User | None = None):
        self.argv = [str(a) for a in argv]
        n = 2
        base = name
        while (log_dir / f"{name}.stderr.txt").exists():
            name, n = f"{base}-{n}", n + 1
        self.name = name
        self.stdout_path = log_dir / f"{name}.stdout.txt"
        self.stderr_path = log_dir / f"{name}.stderr.txt"
        self._stdout_file = None if stdout_pipe else open(self.stdout_path, "wb")
        self._stderr_file = open(self.stderr_path, "wb")
        self.started = time.monotonic()
        self.popen = subprocess.Popen(
            self.argv, env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE if stdout_pipe else self._stdout_file,
            stderr=self._stderr_file, start_new_session=True, pass_fds=pass_fds,
            **as_user(user))
        self.pid = self.popen.pid
        self._stopped = False

    @property
    def returncode(self) -> int | None:
        return self.popen.poll()

    def alive(self) -> bool:
        return self.popen.poll() is None

    def wait(self, timeout: float = 60) -> int:
        """Wait for the exit and return its status (negative: killed by that signal)."""
        try:
            return self.popen.wait(timeout * timeout_scale())
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"{self.name} (pid {self.pid}) still running after "
                              f"{timeout * timeout_scale():.0f}s\n{self.output_tail()}") from None

    def stdout(self) -> str:
        return self.stdout_path.read_text(errors="replace") if self.stdout_path.exists() else ""

    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace")

    def output_tail(self, lines: int = 40) -> str:
        out = []
        for label, text in (("stdout", self.stdout()), ("stderr", self.stderr())):
            tail = text.splitlines()[-lines:]
            if tail:
                out.append(f"--- {self.name} {label} (last {len(tail)} lines) ---")
                out.extend(tail)
        return "\n".join(out)

    def tree(self) -> list[int]:
        """This process and every live process it started (in its session, or below it)."""
        return _session_members(self.pid, descendants=self.popen.poll() is None)

    def stop(self, grace: float = 5) -> None:
        if self._stopped:
            return
        self._stopped = True
        if self.popen.poll() is None and grace > 0:
            try:
                os.killpg(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        for pid in self.tree():
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.popen.wait(30)
        except subprocess.TimeoutExpired:
            pass
        for f in (self._stdout_file, self._stderr_file, self.popen.stdout):
            if f:
                f.close()


class LineWatch:
    """A long-running tool whose stdout lines are collected by a thread (xprop -spy, xev)."""

    def __init__(self, argv: list[str], env: dict[str, str], log_dir: Path, name: str,
                 user: User | None = None):
        self.lines: list[tuple[float, str]] = []
        self._cond = threading.Condition()
        self.process = Process(argv, env, log_dir, name, stdout_pipe=True, user=user)
        self._log = open(log_dir / f"{self.process.name}.txt", "w")
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self) -> None:
        assert self.process.popen.stdout is not None
        for raw in self.process.popen.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            with self._cond:
                self.lines.append((time.monotonic(), line))
                self._cond.notify_all()
            self._log.write(line + "\n")
            self._log.flush()

    def snapshot(self) -> list[str]:
        with self._cond:
            return [line for _, line in self.lines]

    def stop(self) -> None:
        self.process.stop(grace=0)
        self._thread.join(5)
        self._log.close()


# --------------------------------------------------------------------------------------------
# X display


@dataclasses.dataclass(frozen=True)
class Geometry:
    """Absolute position of a window's top-left corner (inside its border) and its size, in
    physical pixels."""
    x: int
    y: int
    width: int
    height: int

    @property
    def size(self) -> tuple[int, int]:
        return (self.width, self.height)

    @property
    def position(self) -> tuple[int, int]:
        return (self.x, self.y)


@dataclasses.dataclass(frozen=True)
class WindowInfo:
    id: int
    geometry: Geometry
    map_state: str  # IsUnMapped, IsUnviewable, IsViewable
    override_redirect: bool

    @property
    def mapped(self) -> bool:
        return self.map_state != "IsUnMapped"

    @property
    def viewable(self) -> bool:
        return self.map_state == "IsViewable"


@dataclasses.dataclass(frozen=True)
class TreeEntry:
    id: int
    name: str | None
    wm_class: tuple[str, str] | None
    geometry: Geometry


class XError(RuntimeError):
    pass


_TREE_LINE = re.compile(
    r"^\s*(0x[0-9a-f]+) (?:\"(.*)\"|\(has no name\)): \((.*)\)\s+"
    r"(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$")

# Format strings for xprop -f: raw values, one list per property.
_FORMATS = {"c": "32c", "i": "32i", "a": "32a", "x": "32x", "s": "8s", "u": "8u"}

WM_STATE_WITHDRAWN, WM_STATE_NORMAL, WM_STATE_ICONIC = 0, 1, 3


def _unquote(quoted: str) -> str:
    """A string as xprop prints it, in quotes with C-style escapes."""
    inner = quoted[1:-1]
    if "\\" not in inner:
        return inner
    try:
        return inner.encode("latin-1", "backslashreplace").decode("unicode_escape")
    except UnicodeDecodeError:
        return inner
_NET_WM_DESKTOP_ALL = 0xFFFFFFFF


def as_user(user: User | None) -> dict[str, Any]:
    """subprocess arguments that run a program as user (nothing when that is the test's own)."""
    if user is None or user.uid == os.geteuid():
        return {}
    return {"user": user.uid, "group": user.gid, "extra_groups": []}


class X:
    """Queries and actions on one X display through the command-line tools (run as `user`,
    when the display lets only its own user in)."""

    def __init__(self, env: dict[str, str], user: User | None = None):
        self.env = env
        self.user = user

    def run(self, *argv: str, check: bool = True, timeout: float = 30) -> str:
        result = subprocess.run([str(a) for a in argv], env=self.env, capture_output=True,
                                text=True, timeout=timeout * timeout_scale(),
                                **as_user(self.user))
        if check and result.returncode != 0:
            raise XError(f"{' '.join(map(str, argv))} failed ({result.returncode}): "
                         f"{result.stderr.strip()}")
        return result.stdout

    # --- windows

    def tree(self) -> list[TreeEntry]:
        """Every window on the display, with name, WM_CLASS and absolute geometry."""
        entries = []
        for line in self.run("xwininfo", "-root", "-tree").splitlines():
            m = _TREE_LINE.match(line)
            if not m:
                continue
            cls = re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(3))
            entries.append(TreeEntry(
                id=int(m.group(1), 16), name=m.group(2),
                wm_class=(cls[0], cls[1]) if len(cls) == 2 else None,
                geometry=Geometry(int(m.group(6)), int(m.group(7)), int(m.group(4)),
                                  int(m.group(5)))))
        return entries

    def client_windows(self, pid: int | None = None, wm_class: str | None = None,
                       unmanaged: bool = False) -> list[int]:
        """Application toplevels of a process (by _NET_WM_PID) and/or a WM_CLASS res_class;
        not the hidden client-leader window that a toolkit keeps for a group of toplevels.
        With unmanaged, override-redirect toplevels too."""
        candidates = []
        for entry in self.tree():
            if entry.wm_class is None:
                continue
            if wm_class is not None and entry.wm_class[1] != wm_class:
                continue
            try:
                p = self.props(entry.id, _NET_WM_PID="c", WM_CLIENT_LEADER="x")
                if self.info(entry.id).override_redirect and not unmanaged:
                    continue
            except XError:
                continue  # gone meanwhile
            if pid is not None and (not p["_NET_WM_PID"] or p["_NET_WM_PID"][0] != pid):
                continue
            leader = p["WM_CLIENT_LEADER"][0] if p["WM_CLIENT_LEADER"] else None
            candidates.append((entry.id, leader))
        led = {leader for w, leader in candidates if leader is not None and leader != w}
        return [w for w, _ in candidates if w not in led]

    def exists(self, w: int) -> bool:
        return subprocess.run(["xwininfo", "-id", str(w)], env=self.env, capture_output=True,
                              timeout=30 * timeout_scale(), **as_user(self.user)).returncode == 0

    def info(self, w: int) -> WindowInfo:
        out = self.run("xwininfo", "-id", str(w))

        def field(name: str) -> str:
            m = re.search(rf"^\s*{re.escape(name)}:\s*(.*)$", out, re.M)
            if not m:
                raise XError(f"xwininfo gave no {name!r} for {w:#x}")
            return m.group(1).strip()
        return WindowInfo(
            id=w,
            geometry=Geometry(int(field("Absolute upper-left X")),
                              int(field("Absolute upper-left Y")),
                              int(field("Width")), int(field("Height"))),
            map_state=field("Map State"),
            override_redirect=field("Override Redirect State") == "yes")

    def geometry(self, w: int) -> Geometry:
        return self.info(w).geometry

    def outer_geometry(self, w: int) -> Geometry:
        """The window with the frame that the window manager drew around it."""
        g = self.geometry(w)
        left, right, top, bottom = self.frame_extents(w)
        return Geometry(g.x - left, g.y - top, g.width + left + right, g.height + top + bottom)

    def is_mapped(self, w: int) -> bool:
        return self.info(w).mapped

    # --- properties

    def props(self, w: int | None = None, **formats: str) -> dict[str, list[Any] | None]:
        """Raw property values: name=kind with kind c (cardinal), i (integer), x (window id),
        a (atom names), s (string), u (UTF-8 string). Missing properties are None."""
        argv = ["xprop", "-notype"] + (["-root"] if w is None else ["-id", str(w)])
        for name, kind in formats.items():
            argv += ["-f", name, _FORMATS[kind], " = $0+\\n"]
        argv += list(formats)
        out = self.run(*argv)
        values: dict[str, list[Any] | None] = {name: None for name in formats}
        for line in out.splitlines():
            name, sep, rest = line.partition(" = ")
            if not sep or name not in formats:
                continue
            kind = formats[name]
            if kind in ("s", "u"):
                values[name] = [_unquote(s) for s in re.findall(r'"(?:[^"\\]|\\.)*"', rest)]
            elif kind == "a":
                values[name] = [a.strip() for a in rest.split(",") if a.strip()]
            else:
                values[name] = [int(v, 0) for v in rest.replace(" ", "").split(",") if v]
        return values

    def title(self, w: int) -> str | None:
        p = self.props(w, _NET_WM_NAME="u", WM_NAME="s")
        for name in ("_NET_WM_NAME", "WM_NAME"):
            if p[name]:
                return p[name][0]
        return None

    def wm_class(self, w: int) -> tuple[str, str] | None:
        v = self.props(w, WM_CLASS="s")["WM_CLASS"]
        return (v[0], v[1]) if v and len(v) >= 2 else None

    def pid(self, w: int) -> int | None:
        v = self.props(w, _NET_WM_PID="c")["_NET_WM_PID"]
        return v[0] if v else None

    def net_wm_state(self, w: int) -> set[str]:
        """_NET_WM_STATE without its prefix: {"ABOVE", "SKIP_TASKBAR", ...}."""
        v = self.props(w, _NET_WM_STATE="a")["_NET_WM_STATE"] or []
        return {a.removeprefix("_NET_WM_STATE_") for a in v}

    def desktop(self, w: int) -> int | None:
        v = self.props(w, _NET_WM_DESKTOP="c")["_NET_WM_DESKTOP"]
        return v[0] if v else None

    def is_sticky(self, w: int) -> bool:
        """On every workspace: the STICKY state or the all-desktops number, whichever the
        window manager uses to say so."""
        return "STICKY" in self.net_wm_state(w) or self.desktop(w) == _NET_WM_DESKTOP_ALL

    def wm_hints_input(self, w: int) -> bool | None:
        """WM_HINTS input field; None when the hint is absent (the window manager's choice)."""
        v = self.props(w, WM_HINTS="c")["WM_HINTS"]
        if not v or not (v[0] & 1):
            return None
        return bool(v[1])

    def motif_decorations(self, w: int) -> int | None:
        """_MOTIF_WM_HINTS decorations; None when the hint does not set decorations."""
        v = self.props(w, _MOTIF_WM_HINTS="c")["_MOTIF_WM_HINTS"]
        if not v or len(v) < 3 or not (v[0] & 2):
            return None
        return v[2]

    def is_undecorated(self, w: int) -> bool:
        return self.motif_decorations(w) == 0

    def frame_extents(self, w: int) -> tuple[int, int, int, int]:
        """left, right, top, bottom of the window manager's frame (0s when none)."""
        v = self.props(w, _NET_FRAME_EXTENTS="c")["_NET_FRAME_EXTENTS"]
        return (v[0], v[1], v[2], v[3]) if v and len(v) == 4 else (0, 0, 0, 0)

    def min_size(self, w: int) -> tuple[int, int] | None:
        """Minimum size from WM_NORMAL_HINTS (PMinSize), else None."""
        v = self.props(w, WM_NORMAL_HINTS="c")["WM_NORMAL_HINTS"]
        if not v or not (v[0] & (1 << 4)):
            return None
        return (v[5], v[6])

    def wm_state(self, w: int) -> int | None:
        """ICCCM WM_STATE: 0 withdrawn, 1 normal, 3 iconic; None before the WM managed it."""
        v = self.props(w, WM_STATE="c")["WM_STATE"]
        return v[0] if v else None

    def active_window(self) -> int | None:
        v = self.props(None, _NET_ACTIVE_WINDOW="x")["_NET_ACTIVE_WINDOW"]
        return v[0] if v and v[0] else None

    def client_list(self) -> list[int]:
        return self.props(None, _NET_CLIENT_LIST="x")["_NET_CLIENT_LIST"] or []

    def input_focus(self) -> int | None:
        out = self.run("xdotool", "getwindowfocus", "-f", check=False).strip()
        return int(out) if out.isdigit() else None

    # --- actions

    def close(self, w: int) -> None:
        """What the close button does: the window manager sends WM_DELETE_WINDOW."""
        self.run("wmctrl", "-i", "-c", hex(w))

    def minimise(self, w: int) -> None:
        self.run("xdotool", "windowminimize", str(w))

    def activate(self, w: int) -> None:
        """Ask the window manager to raise and focus w (un-minimising it)."""
        self.run("wmctrl", "-i", "-a", hex(w))

    def resize(self, w: int, width: int, height: int) -> None:
        """A resize request as a pager or the user's drag would send it."""
        self.run("xdotool", "windowsize", str(w), str(width), str(height))

    def move(self, w: int, x: int, y: int) -> None:
        self.run("xdotool", "windowmove", str(w), str(x), str(y))

    def key(self, *keys: str) -> None:
        """Real key presses through XTEST, e.g. key("ctrl+shift+space")."""
        self.run("xdotool", "key", *keys)

    def type_text(self, text: str) -> None:
        self.run("xdotool", "type", "--delay", "20", text)

    def click(self, w: int, x: int | None = None, y: int | None = None, button: int = 1) -> None:
        """Move the pointer into w (its centre by default) and click."""
        g = self.geometry(w)
        px = g.x + (g.width // 2 if x is None else x)
        py = g.y + (g.height // 2 if y is None else y)
        self.run("xdotool", "mousemove", str(px), str(py))
        self.run("xdotool", "click", str(button))

    def screenshot(self, path: Path, window: int | None = None) -> None:
        self.run("import", "-window", "root" if window is None else hex(window), str(path))


# Window managers the tests run under, by name: the command that starts one on $DISPLAY.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "mutter": ["mutter", "--x11", "--replace", "--sm-disable"],
    "kwin_x11": ["kwin_x11", "--replace"],
}


class Display:
    """Xvfb on a free display number with openbox (or another window manager) managing it;
    stop() ends both."""

    def __init__(self, log_dir: Path, width: int = 1920, height: int = 1080, depth: int = 24,
                 window_manager: bool | str = True):
        require_tools("Xvfb", "xprop", "xwininfo", "xdotool", "wmctrl", "xev")
        self.log_dir = log_dir
        self.width, self.height = width, height
        self.xvfb: Process | None = None
        self.wm: Process | None = None
        self.name = ""
        self._base_env = {k: v for k, v in os.environ.items()
                          if k in ("PATH", "LANG", "LC_ALL", "TZ")}
        self._base_env.setdefault("LANG", "C.UTF-8")
        try:
            self._start_xvfb(depth)
            self.x = X(self.env())
            if window_manager:
                self._start_window_manager(
                    "openbox" if window_manager is True else str(window_manager))
        except BaseException:
            self.stop()
            raise

    def env(self, **extra: str) -> dict[str, str]:
        """A minimal environment for X tools on this display."""
        return {**self._base_env, "DISPLAY": self.name, **extra}

    def _start_xvfb(self, depth: int) -> None:
        read_fd, write_fd = os.pipe()
        try:
            # -displayfd: Xvfb picks a free display number and writes it once it accepts
            # connections, so there is neither a race for the number nor a wait for the socket.
            self.xvfb = Process(
                ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-noreset",
                 "-screen", "0", f"{self.width}x{self.height}x{depth}", "-dpi", "96"],
                self._base_env, self.log_dir, "xvfb", pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        data = b""
        deadline = time.monotonic() + 60 * timeout_scale()
        try:
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    break
                chunk = os.read(read_fd, 32)
                if not chunk:
                    break
                data += chunk
        finally:
            os.close(read_fd)
        if not data.strip().isdigit():
            raise RuntimeError(f"Xvfb did not start\n{self.xvfb.output_tail()}")
        self.name = f":{data.strip().decode()}"

    def _start_window_manager(self, name: str) -> None:
        """openbox, or one of WINDOW_MANAGERS; the others get a session bus of their own."""
        argv = WINDOW_MANAGERS[name]
        require_tools(argv[0])
        home = self.log_dir / "wm-home"
        home.mkdir(exist_ok=True)
        runtime = home / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        if name != "openbox":
            require_tools("dbus-run-session")
            argv = ["dbus-run-session", "--", *argv]
        self.wm = Process(argv, self.env(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                                         XDG_RUNTIME_DIR=str(runtime)),
                          self.log_dir, name)

        def ready() -> bool:
            if not self.wm or not self.wm.alive():
                raise Abort(f"{name} exited\n{self.wm.output_tail() if self.wm else ''}")
            check = self.x.props(None, _NET_SUPPORTING_WM_CHECK="x")["_NET_SUPPORTING_WM_CHECK"]
            if not check:
                return False
            # The check window must point at itself, or it is a stale property.
            own = self.x.props(check[0], _NET_SUPPORTING_WM_CHECK="x")["_NET_SUPPORTING_WM_CHECK"]
            return bool(own and own[0] == check[0])
        wait_until(ready, timeout=60, what=f"{name} to manage the display")

    def spawn_client(self, title: str = "Other client") -> tuple[Process, int]:
        """Start another X client (xmessage) and wait until the window manager shows it."""
        require_tools("xmessage")
        proc = Process(["xmessage", "-name", "e2e-other", "-title", title, title],
                       self.env(), self.log_dir, "client")

        def window() -> int | None:
            for w in self.x.client_windows(wm_class="Xmessage"):
                if self.x.title(w) == title and self.x.info(w).viewable:
                    return w
            return None
        return proc, wait_until(window, what=f"the other client {title!r} to appear")

    def watch_maps(self) -> "MapWatch":
        return MapWatch(self)

    def watch_active_window(self) -> "ActiveWindowWatch":
        return ActiveWindowWatch(self)

    def watch_focus(self, w: int) -> "FocusWatch":
        return FocusWatch(self, w)

    def stop(self) -> None:
        for p in (self.wm, self.xvfb):
            if p:
                p.stop(grace=5)


class XevWatch:
    """xev on the root (target None) or on a window, with property events as well: a marker
    property set on the target and seen coming back is a barrier, so every event caused before
    it has been read (sync)."""

    def __init__(self, display: Display, target: int | None, mask: str, name: str):
        self.display = display
        self._where = ["-root"] if target is None else ["-id", hex(target)]
        self.watch = LineWatch(["xev", *self._where, "-event", mask, "-event", "property"],
                               display.env(), display.log_dir, name,
                               user=getattr(display, "user", None))
        self._marks = 0
        self.sync()

    def sync(self) -> None:
        self._marks += 1
        marker = f"E2E_XEV_MARK_{os.getpid()}_{id(self):x}_{self._marks}"

        def seen() -> bool:
            if not self.watch.process.alive():
                raise Abort(f"xev exited\n{self.watch.process.output_tail()}")
            self.display.x.run("xprop", *self._where, "-f", marker, "8s", "-set", marker, "1")
            return any(marker in line for line in self.watch.snapshot())
        wait_until(seen, interval=0.2, what="xev to catch up")
        self.display.x.run("xprop", *self._where, "-remove", marker)

    def events(self, kind: str | None = None) -> list[tuple[str, str]]:
        """(kind, text) of every event so far, or of one kind ("MapNotify", "FocusIn"); text
        is the event's lines joined."""
        found: list[tuple[str, str]] = []
        for line in self.watch.snapshot():
            m = re.match(r"^(\w+) event, ", line)
            if m:
                found.append((m.group(1), line))
            elif line.strip() and found:
                found[-1] = (found[-1][0], f"{found[-1][1]} {line.strip()}")
        return [e for e in found if kind is None or e[0] == kind]

    def stop(self) -> None:
        self.watch.stop()


@dataclasses.dataclass(frozen=True)
class Mapped:
    id: int
    override_redirect: bool
    geometry: Geometry | None  # where it was when mapped, relative to the root


class MapWatch(XevWatch):
    """Every window mapped as a child of the root window (frames of managed windows, and
    unmanaged windows) from now on, as xev sees MapNotify."""

    def __init__(self, display: Display):
        super().__init__(display, None, "substructure", "maps")

    def maps(self) -> list[Mapped]:
        """Every MapNotify so far; sync() first to include the latest."""
        where: dict[int, Geometry] = {}
        found = []
        for kind, text in self.events():
            w = re.search(r"window (0x[0-9a-f]+), \((-?\d+),(-?\d+)\), width (\d+), height (\d+)",
                          text)
            if kind in ("CreateNotify", "ConfigureNotify") and w:
                where[int(w.group(1), 16)] = Geometry(int(w.group(2)), int(w.group(3)),
                                                      int(w.group(4)), int(w.group(5)))
            elif kind == "MapNotify":
                m = re.search(r"event 0x[0-9a-f]+, window (0x[0-9a-f]+), override (\w+)", text)
                if m:
                    wid = int(m.group(1), 16)
                    found.append(Mapped(wid, m.group(2) == "YES", where.get(wid)))
        return found

    def mapped(self) -> list[int]:
        return [m.id for m in self.maps()]

    def shown(self) -> list[Mapped]:
        """Maps that a user could see: managed windows, and unmanaged ones bigger than a pixel
        on the screen (not the 1x1 helpers that toolkits map off-screen)."""
        width, height = self.display.width, self.display.height

        def visible(m: Mapped) -> bool:
            if not m.override_redirect:
                return True
            g = m.geometry
            if g is None:
                return True
            on_screen = g.x < width and g.y < height and g.x + g.width > 0 and g.y + g.height > 0
            return on_screen and g.width * g.height > 1
        return [m for m in self.maps() if visible(m)]


class ActiveWindowWatch:
    """Every value _NET_ACTIVE_WINDOW takes from now on."""

    def __init__(self, display: Display):
        self.watch = LineWatch(["xprop", "-root", "-notype", "-spy", "_NET_ACTIVE_WINDOW"],
                               display.env(), display.log_dir, "active-window",
                               user=getattr(display, "user", None))
        wait_until(lambda: self.watch.snapshot(), what="xprop -spy to start")

    def seen(self) -> set[int]:
        ids = set()
        for line in self.watch.snapshot():
            m = re.search(r"window id # (0x[0-9a-f]+)", line)
            if m:
                ids.add(int(m.group(1), 16))
        return ids

    def stop(self) -> None:
        self.watch.stop()


class FocusWatch(XevWatch):
    """FocusIn events that give w the keyboard focus (not the pointer-root kinds)."""

    def __init__(self, display: Display, w: int):
        super().__init__(display, w, "focus", f"focus-{w:#x}")
        self.window = w

    def focus_ins(self) -> list[str]:
        """Every FocusIn so far; sync() first to include the latest."""
        return [text for _, text in self.events("FocusIn")
                if not re.search(r"detail Notify(Pointer|PointerRoot|DetailNone)\b", text)]


class SessionBus:
    """A private D-Bus session bus, so nothing reaches (or autostarts) the host's."""

    def __init__(self, log_dir: Path, env: dict[str, str], user: User | None = None):
        self.address = ""
        self.process: Process | None = None
        if shutil.which("dbus-daemon") is None:
            return
        read_fd, write_fd = os.pipe()
        try:
            self.process = Process(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                    f"--print-address={write_fd}"],
                                   env, log_dir, "dbus", pass_fds=(write_fd,), user=user)
        finally:
            os.close(write_fd)
        data = b""
        with os.fdopen(read_fd, "rb") as r:
            data = r.readline()
        self.address = data.decode().strip()

    def stop(self) -> None:
        if self.process:
            self.process.stop(grace=2)


# --------------------------------------------------------------------------------------------
# Isolated user


class Home:
    """A user's home with its XDG folders, empty but for a Downloads folder that the XDG user
    directories name (as a desktop session would have)."""

    def __init__(self, root: Path, downloads: bool = True):
        self.root = root
        self.home = root / "home"
        self.config = self.home / ".config"
        self.data = self.home / ".local" / "share"
        self.state = self.home / ".local" / "state"
        self.cache = self.home / ".cache"
        self.runtime = root / "runtime"
        self.tmp = root / "tmp"
        self.downloads = self.home / "Downloads"
        for d in (self.config, self.data, self.state, self.cache, self.runtime, self.tmp):
            d.mkdir(parents=True, exist_ok=True)
        self.runtime.chmod(0o700)
        if downloads:
            self.downloads.mkdir()
            (self.config / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

    def give_to(self, user: User) -> None:
        """Hand every folder and file of this home to user (who then runs the shell in it)."""
        for path in [self.root, *self.root.rglob("*")]:
            os.chown(path, user.uid, user.gid, follow_symlinks=False)

    def env(self) -> dict[str, str]:
        return {
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_DATA_HOME": str(self.data),
            "XDG_STATE_HOME": str(self.state),
            "XDG_CACHE_HOME": str(self.cache),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "TMPDIR": str(self.tmp),
        }


# --------------------------------------------------------------------------------------------
# Test site


@dataclasses.dataclass
class Request:
    method: str
    path: str
    query: dict[str, list[str]]
    headers: dict[str, str]  # lower-case names
    body: bytes
    host: str
    time: float

    @property
    def origin(self) -> str | None:
        return self.headers.get("origin")


@dataclasses.dataclass
class Response:
    status: int = 200
    body: bytes | str = b""
    content_type: str = "text/html; charset=utf-8"
    headers: dict[str, str] = dataclasses.field(default_factory=dict)
    # Instead of the body: chunks written as they come (an event stream, a long poll); the
    # connection closes after the last one.
    stream: Iterable[bytes] | None = None


Handler = Callable[[Request], Response]


def page(body: str, head: str = "", title: str = "e2e") -> str:
    """An HTML page that loads /harness.js (so it reports `loaded`) around body."""
    return ("<!doctype html>\n<html><head><meta charset=\"utf-8\">"
            f"<title>{title}</title><script src=\"/harness.js\"></script>{head}</head>"
            f"<body>{body}</body></html>\n")


def loaded(path: str | None = None, origin: str | None = None) -> Callable[[dict], bool]:
    """Predicate for wait_for_report: the `loaded` report of the page at path (and origin)."""
    def match(r: dict) -> bool:
        if r.get("kind") != "loaded":
            return False
        u = urllib.parse.urlsplit(r.get("href") or "")
        if path is not None and u.path != path:
            return False
        return origin is None or f"{u.scheme}://{u.netloc}" == origin.rstrip("/")
    return match


def on_page(path: str) -> Callable[[str], bool]:
    return lambda href: urllib.parse.urlsplit(href).path == path


class PageError(AssertionError):
    pass


class Site:
    """The test site at SITE_URL, 127.0.0.1:18431 (also reachable as 127.0.0.2 and localhost,
    which are other origins): files from tests/e2e/site/, pages registered in code, POST /report for the
    pages' reports, and a task queue through which a test runs script in a page."""

    def __init__(self, log_dir: Path, root: Path = SITE_DIR, port: int = SITE_PORT):
        self.root = root
        self.port = port
        self.routes: dict[str, Handler] = {}
        self.requests: list[Request] = []
        self.reports: list[dict] = []
        self._tasks: list[dict] = []
        self._results: dict[int, dict] = {}
        self._next_task = 1
        # The script last handed to each page (by its page id), until the page has it.
        self._handed: dict[str, dict] = {}
        self._cond = threading.Condition()
        self._log = open(log_dir / "site.txt", "w")
        self._servers: list[socketserver.TCPServer] = []
        self._threads: list[threading.Thread] = []
        self._connections: set[socket.socket] = set()
        self._stopping = False
        self._serve(SITE_HOST, required=True)
        for other in ("127.0.0.1", "127.0.0.2", "::1"):
            if other != SITE_HOST:
                self._serve(other, required=False)

    url = SITE_URL

    # --- registration

    def add(self, path: str, handler: Handler | Response | str | bytes,
            content_type: str | None = None) -> None:
        """Serve path (exact, without query) from code: a handler, a fixed response, or a body
        (str bodies are HTML unless content_type says otherwise)."""
        if callable(handler):
            fn = handler
        else:
            fixed = handler if isinstance(handler, Response) else Response(
                body=handler, content_type=content_type or "text/html; charset=utf-8")
            fn = lambda _request: fixed  # noqa: E731
        with self._cond:
            self.routes[path] = fn

    def add_page(self, path: str, body: str, head: str = "", title: str = "e2e") -> None:
        self.add(path, page(body, head, title))

    # --- reports

    def wait_for_report(self, predicate: str | Callable[[dict], bool] | dict,
                        timeout: float = 60, after: int = 0,
                        check: Callable[[], None] | None = None) -> dict:
        """The first report (seq > after) that matches: a kind, a dict of fields that must be
        equal, or a function of the report. check, called about once a second, may raise to
        end the wait early (the shell exited, say)."""
        match = _report_matcher(predicate)
        deadline = time.monotonic() + timeout * timeout_scale()
        with self._cond:
            while True:
                for r in self.reports:
                    if r["seq"] > after and match(r):
                        return r
                if check:
                    check()
                left = deadline - time.monotonic()
                if left <= 0:
                    kinds = [(r["kind"], r.get("href")) for r in self.reports[-20:]]
                    raise WaitTimeout(f"no matching report within {timeout * timeout_scale():.0f}"
                                      f"s; last reports: {kinds}")
                self._cond.wait(min(left, 1))

    def find_reports(self, predicate: str | Callable[[dict], bool] | dict) -> list[dict]:
        match = _report_matcher(predicate)
        with self._cond:
            return [r for r in self.reports if match(r)]

    def last_seq(self) -> int:
        with self._cond:
            return self.reports[-1]["seq"] if self.reports else 0

    def wait_for_request(self, predicate: Callable[[Request], bool], timeout: float = 60) -> Request:
        deadline = time.monotonic() + timeout * timeout_scale()
        with self._cond:
            while True:
                for r in self.requests:
                    if predicate(r):
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [(r.method, r.host, r.path) for r in self.requests[-20:]]
                    raise WaitTimeout(f"no matching request; last requests: {seen}")
                self._cond.wait(min(left, 1))

    # --- script in pages

    def run_js(self, code: str, page: str | Callable[[str], bool] = "/",
               timeout: float = 60, check: Callable[[], None] | None = None,
               asked_since: float | None = None) -> Any:
        """Run code as the body of an async function in a page that loaded /harness.js
        (`harness` is in scope) and return what it returns; page is a path or a predicate
        on the page's address. A throw in the page raises PageError. With `asked_since` (a
        time.time()), only a page that asked for work after then takes it: pages of a killed
        web process leave their questions open."""
        match = on_page(page) if isinstance(page, str) else page
        with self._cond:
            task = {"id": self._next_task, "code": code, "match": match, "taken": False,
                    "asked_since": asked_since or 0.0}
            self._next_task += 1
            self._tasks.append(task)
            self._cond.notify_all()
        deadline = time.monotonic() + timeout * timeout_scale()
        with self._cond:
            while task["id"] not in self._results:
                if check:
                    check()
                left = deadline - time.monotonic()
                if left <= 0:
                    if task in self._tasks:
                        self._tasks.remove(task)
                    for page_id in [p for p, t in self._handed.items() if t is task]:
                        del self._handed[page_id]
                    where = "no page took it" if not task["taken"] else "the page did not answer"
                    raise WaitTimeout(f"script in page timed out ({where}): {code[:80]!r}")
                self._cond.wait(min(left, 1))
            result = self._results.pop(task["id"])
        if not result.get("ok"):
            raise PageError(f"script in page failed: {result.get('error')}")
        return result.get("value")

    def _take_task(self, href: str, wait: float, asked: float = 0.0, page: str = "",
                   got: int = 0) -> dict | None:
        deadline = time.monotonic() + wait
        with self._cond:
            # The script last handed to this page never reached it: the poll it went out on was
            # cut short (a top-level load that starts stops the page's requests).
            lost = self._handed.get(page)
            if page and lost and lost["id"] > got and lost["id"] not in self._results:
                return lost
            while not self._stopping:
                for task in self._tasks:
                    if not task["taken"] and task["match"](href) and asked >= task["asked_since"]:
                        task["taken"] = True
                        self._tasks.remove(task)
                        if page:
                            self._handed[page] = task
                        return task
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(min(left, 1))
        return None

    # --- serving

    def _serve(self, host: str, required: bool) -> None:
        site = self

        class Server(http.server.ThreadingHTTPServer):
            address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request: Any, client_address: Any) -> None:
                # Pages that go away mid-request (the shell exits) are ordinary.
                if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
                    super().handle_error(request, client_address)

        class RequestHandler(_Handler):
            pass
        RequestHandler.site = site
        try:
            server = Server((host, self.port), RequestHandler)
        except OSError as e:
            if required:
                self.stop()
                raise RuntimeError(f"cannot serve the test site on {host}:{self.port}: {e} "
                                   f"(is `make run` or another test using the port?)") from e
            return
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                                  daemon=True)
        thread.start()
        self._servers.append(server)
        self._threads.append(thread)

    def _record(self, request: Request) -> None:
        with self._cond:
            self.requests.append(request)
            self._cond.notify_all()
        self._log.write(f"{request.time:.3f} {request.method} {request.host} {request.path}\n")
        self._log.flush()

    def _add_report(self, report: dict) -> None:
        with self._cond:
            if report.get("kind") == "__result":
                data = report.get("data") or {}
                self._results[int(data.get("task", 0))] = data
            report["seq"] = len(self.reports) + 1
            self.reports.append(report)
            self._cond.notify_all()

    def _handle(self, request: Request) -> Response:
        if request.path == "/report" and request.method == "POST":
            try:
                report = json.loads(request.body or b"{}")
                if not isinstance(report, dict):
                    raise ValueError("not an object")
            except ValueError as e:
                return Response(400, f"bad report: {e}", "text/plain")
            report.setdefault("kind", "")
            report["origin"] = request.origin
            report["received"] = request.time
            self._add_report(report)
            return Response(204)
        if request.path == "/__harness/next":
            href = (request.query.get("href") or [""])[0]
            page = (request.query.get("page") or [""])[0]
            got = (request.query.get("got") or ["0"])[0]
            task = self._take_task(href, wait=15, asked=request.time, page=page,
                                   got=int(got) if got.isdigit() else 0)
            if task is None:
                return Response(204)
            return Response(200, json.dumps({"id": task["id"], "code": task["code"]}),
                            "application/json")
        with self._cond:
            handler = self.routes.get(request.path)
        if handler is not None:
            return handler(request)
        return self._file(request.path)

    def _file(self, path: str) -> Response:
        rel = urllib.parse.unquote(path).lstrip("/")
        candidates = [rel or "index.html", rel + ".html", rel.rstrip("/") + "/index.html"]
        root = self.root.resolve()
        for c in candidates:
            f = (root / c).resolve()
            if f.is_file() and (f == root or root in f.parents):
                import mimetypes
                ctype = mimetypes.guess_type(f.name)[0] or "application/octet-stream"
                if ctype.startswith("text/") or ctype in ("application/javascript",):
                    ctype += "; charset=utf-8"
                return Response(200, f.read_bytes(), ctype)
        return Response(404, "not found", "text/plain")

    def stop(self) -> None:
        with self._cond:
            self._stopping = True
            self._cond.notify_all()
        for server in self._servers:
            server.shutdown()
            server.server_close()
        with self._cond:
            connections = list(self._connections)
        for c in connections:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for t in self._threads:
            t.join(5)
        self._servers.clear()
        if not self._log.closed:
            self._log.close()

    def dump(self, path: Path) -> None:
        with self._cond:
            path.write_text(json.dumps(self.reports, indent=1, default=str))


def _report_matcher(predicate: str | Callable[[dict], bool] | dict) -> Callable[[dict], bool]:
    if isinstance(predicate, str):
        return lambda r: r.get("kind") == predicate
    if isinstance(predicate, dict):
        return lambda r: all(r.get(k) == v for k, v in predicate.items())
    return predicate


class _Handler(http.server.BaseHTTPRequestHandler):
    site: Site
    protocol_version = "HTTP/1.1"
    timeout = 60

    def setup(self) -> None:
        super().setup()
        with self.site._cond:
            self.site._connections.add(self.connection)

    def finish(self) -> None:
        with self.site._cond:
            self.site._connections.discard(self.connection)
        try:
            super().finish()
        except OSError:
            pass

    def log_message(self, format: str, *args: Any) -> None:  # noqa: A002 - base signature
        pass

    def _serve(self) -> None:
        split = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        request = Request(method=self.command, path=split.path,
                          query=urllib.parse.parse_qs(split.query),
                          headers={k.lower(): v for k, v in self.headers.items()},
                          body=body, host=self.headers.get("Host", ""), time=time.time())
        if split.path not in ("/report", "/__harness/next"):
            self.site._record(request)
        try:
            response = self.site._handle(request)
        except Exception as e:  # noqa: BLE001 - a broken handler is a 500, not a hung page
            response = Response(500, f"handler failed: {e!r}", "text/plain")
        if response.stream is not None:
            self._send_stream(response)
            return
        data = response.body.encode() if isinstance(response.body, str) else response.body
        self.send_response(response.status)
        if response.status != 204:
            self.send_header("Content-Type", response.content_type)
            self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for k, v in response.headers.items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD" and response.status != 204:
            self.wfile.write(data)

    def _send_stream(self, response: Response) -> None:
        self.close_connection = True
        self.send_response(response.status)
        self.send_header("Content-Type", response.content_type)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Connection", "close")
        for k, v in response.headers.items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.flush()
        for chunk in response.stream:
            self.wfile.write(chunk)
            self.wfile.flush()

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = _serve


# --------------------------------------------------------------------------------------------
# The shell


def shell_binary(name: str = "tessamo-local") -> Path:
    return build_dir() / name


class Shell(Process):
    """The shell under test, started on a display with an isolated user."""

    def __init__(self, binary: Path, display: Display, home: Home | None, log_dir: Path,
                 env: dict[str, str | None] | None = None, args: Iterable[str] = (),
                 bus: SessionBus | None = None, name: str = "shell", user: User | None = None):
        if not binary.exists():
            raise FileNotFoundError(f"{binary} is not built (cmake --build {build_dir()})")
        full = display.env(NO_AT_BRIDGE="1")
        if home:
            full.update(home.env())
        if bus and bus.address:
            full["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        for k in ("LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if k in os.environ:
                full[k] = os.environ[k]
        for k, v in (env or {}).items():
            if v is None:
                full.pop(k, None)
            else:
                full[k] = v
        self.env = full
        self.display = display
        super().__init__([str(binary), *args], full, log_dir, name, user=user)

    def windows(self) -> list[int]:
        return self.display.x.client_windows(pid=self.pid)


# --------------------------------------------------------------------------------------------
# Base test case


class ShellTestCase(unittest.TestCase):
    """Per test: a fresh Xvfb (screen size `screen`) with openbox, an isolated home, a private
    session bus, the test site and, unless `launch` is False, the shell itself; all of it is
    stopped whatever happens. Logs and, on failure, a screenshot are kept under
    <build>/e2e-artifacts/<test id>/."""

    screen: tuple[int, int] = (1920, 1080)
    binary: str = "tessamo-local"
    launch: bool = True
    shell_env: dict[str, str | None] = {}
    window_manager: str = "openbox"  # a key of WINDOW_MANAGERS

    display: Display
    x: X
    site: Site
    home: Home
    shell: Shell

    def setUp(self) -> None:
        self.workdir = Path(tempfile.mkdtemp(prefix="tessamo-e2e-"))
        self.logs = self.workdir / "logs"
        self.logs.mkdir()
        self.addCleanup(self._finish)
        self.home = Home(self.workdir / "user")
        self.display = Display(self.logs, *self.screen, window_manager=self.window_manager)
        self.addCleanup(self.display.stop)
        self.x = self.display.x
        self.bus = SessionBus(self.logs, self.display.env(**self.home.env()))
        self.addCleanup(self.bus.stop)
        self.site = Site(self.logs)
        self.addCleanup(self.site.stop)
        self.maps = self.display.watch_maps()
        self.addCleanup(self.maps.stop)
        self.active = self.display.watch_active_window()
        self.addCleanup(self.active.stop)
        self.prepare()
        if self.launch:
            self.shell = self.start_shell()

    def prepare(self) -> None:
        """Hook run before the shell starts: register pages, write files in the home."""

    def start_shell(self, env: dict[str, str | None] | None = None, binary: Path | None = None,
                    args: Iterable[str] = (), home: Home | None = None,
                    name: str = "shell") -> Shell:
        shell = Shell(binary or shell_binary(self.binary), self.display, home or self.home,
                      self.logs, env={**self.shell_env, **(env or {})}, args=args, bus=self.bus,
                      name=name)
        self.addCleanup(shell.stop)
        self.addCleanup(self._on_failure, shell)
        return shell

    # --- the shell's windows

    def main_window(self, timeout: float = 60) -> int:
        """The shell's window that is shown at start (exactly one may be then)."""
        known = getattr(self, "_main", None)
        if known is not None and known[0] == self.shell.pid:
            return known[1]

        def find() -> int | None:
            self._check_running()
            shown = [w for w in self.shell.windows() if self.x.info(w).viewable]
            if len(shown) > 1:
                raise Abort(f"more than one window of the shell shown: {shown}")
            return shown[0] if shown else None
        main = wait_until(find, timeout, what="the main window to be shown")
        self._main = (self.shell.pid, main)
        return main

    def quick_window(self, main: int | None = None, timeout: float = 60) -> int:
        """The shell's other toplevel, whether shown or not."""
        main = self.main_window() if main is None else main

        def find() -> int | None:
            self._check_running()
            others = [w for w in self.shell.windows() if w != main]
            if len(others) > 1:
                raise Abort(f"more than two windows of the shell: {others + [main]}")
            return others[0] if others else None
        return wait_until(find, timeout, what="the quick window to exist")

    def show_quick(self, quick: int, timeout: float = 20) -> bool:
        """Press the quick dictation shortcut and wait for the quick window to be shown;
        False when it never is (the shortcut is not there)."""
        self.x.key("ctrl+shift+space")
        try:
            wait_until(lambda: self.x.info(quick).viewable, timeout, what="quick to be shown")
            return True
        except WaitTimeout:
            return False

    def require_quick_shown(self, quick: int) -> None:
        """Press the shortcut; the test fails when the quick window is not shown."""
        if not self.show_quick(quick):
            self.fail("ctrl+shift+space did not show the quick window")

    def wait_for_report(self, predicate: str | Callable[[dict], bool] | dict,
                        timeout: float = 60, after: int = 0) -> dict:
        """Site.wait_for_report that gives up as soon as the shell has exited."""
        return self.site.wait_for_report(predicate, timeout, after, check=self._check_running)

    def run_js(self, code: str, page: str | Callable[[str], bool] = "/",
               timeout: float = 60, asked_since: float | None = None) -> Any:
        """Site.run_js that gives up as soon as the shell has exited."""
        return self.site.run_js(code, page, timeout, check=self._check_running,
                                asked_since=asked_since)

    def wait_exit(self, timeout: float = 60) -> int:
        return self.shell.wait(timeout)

    def _check_running(self) -> None:
        if getattr(self, "shell", None) is not None and not self.shell.alive():
            raise Abort(f"the shell exited with {self.shell.returncode}\n"
                                 f"{self.shell.output_tail()}")

    # --- clean-up

    def _failed(self) -> bool:
        # Clean-ups run after the result has the test's errors and failures (subtests too).
        result = getattr(getattr(self, "_outcome", None), "result", None)
        for test, _ in [*getattr(result, "errors", []), *getattr(result, "failures", [])]:
            if test is self or getattr(test, "test_case", None) is self:
                return True
        return False

    def _on_failure(self, shell: Shell) -> None:
        if not self._failed():
            return
        try:
            self.x.screenshot(self.logs / "screen.png")
        except Exception as e:  # noqa: BLE001 - best effort
            (self.logs / "screen.txt").write_text(f"no screenshot: {e!r}\n")
        try:
            (self.logs / "windows.txt").write_text(self.x.run("xwininfo", "-root", "-tree"))
        except Exception:  # noqa: BLE001 - best effort
            pass
        tail = shell.output_tail()
        if tail:
            print(f"\n{tail}", file=sys.stderr)

    def _finish(self) -> None:
        try:
            if hasattr(self, "site"):
                self.site.dump(self.logs / "reports.json")
            if self._failed():
                dest = build_dir() / "e2e-artifacts" / self.id()
                shutil.rmtree(dest, ignore_errors=True)
                shutil.copytree(self.logs, dest, ignore=shutil.ignore_patterns("wm-home"))
                print(f"\nlogs of {self.id()}: {dest}", file=sys.stderr)
        finally:
            shutil.rmtree(self.workdir, ignore_errors=True)
