"""Real Wayland compositors, headless, for the end-to-end tests: mutter (GNOME), kwin_wayland
(KDE Plasma) and sway, each with Xwayland unless a test asks for none, real key presses through
each compositor's own input path, and another program (a GTK window, Wayland or X11) that holds
the keyboard focus. The shell runs on them as on a user's desktop; what X11 shows of it
(Xwayland) is observed with the same tools as under Xvfb (harness.X).

    class MyTest(compositors.CompositorTestCase):
        compositor = compositors.Sway

        def test_something(self):
            client = self.display.spawn_client()          # a Wayland window, focused
            main = self.main_window()                     # the shell's windows, on Xwayland
            self.display.key("ctrl+shift+space")          # through sway's own input path
            client.wait_for_key("x", press="x")           # still has the keyboard

Per compositor:
- Mutter: `mutter --headless --wayland --virtual-monitor WxH` on the test's session bus, keys
  through org.gnome.Mutter.RemoteDesktop (tools/mutter_keys.py holds the session).
- KWin: `kwin_wayland --virtual` with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, keys through KWin's
  fake-input protocol (build/tests/e2e-kwin-fake-input). /usr/bin/kwin_wayland carries a file
  capability that a container may refuse to exec, so a plain copy (named kwin_wayland: KWin's
  own platform plug-in insists on that name) runs instead.
- Sway: `WLR_BACKENDS=headless sway` with the pixman renderer, keys through `wtype` (a virtual
  keyboard). sway refuses to run as root: then it, the session bus, the shell and the other
  clients run as the unprivileged user TEST_USER, made on first use.

Everything a compositor starts is stopped with it; nothing sleeps for a fixed time."""

from __future__ import annotations

import json
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path
from typing import Any, Iterable

import harness
from harness import Abort, Process, User, wait_until

TOOLS = harness.HERE / "tools"
# The system's own Python, with GObject introspection (the tests' may be another).
SYSTEM_PYTHON = "/usr/bin/python3"
TEST_USER = "tessamo-e2e"


def test_user() -> User:
    """Whom to run a compositor that refuses root as: the test's own user, or TEST_USER (made
    here, as a system user without a home or a login shell) when the test runs as root."""
    if os.geteuid() != 0:
        me = pwd.getpwuid(os.geteuid())
        return User(me.pw_name, me.pw_uid, me.pw_gid)
    try:
        entry = pwd.getpwnam(TEST_USER)
    except KeyError:
        made = subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir",
                               "/nonexistent", "--shell", "/usr/sbin/nologin", TEST_USER],
                              capture_output=True, text=True)
        # 9: made meanwhile by another test run.
        if made.returncode not in (0, 9):
            raise RuntimeError(f"cannot make the test user {TEST_USER}: {made.stderr.strip()}")
        entry = pwd.getpwnam(TEST_USER)
    return User(entry.pw_name, entry.pw_uid, entry.pw_gid)


def readable_by(user: User | None, path: Path) -> bool:
    if user is None or user.uid == os.geteuid():
        return True
    return subprocess.run(["setpriv", f"--reuid={user.uid}", f"--regid={user.gid}",
                           "--clear-groups", "test", "-r", str(path)],
                          capture_output=True).returncode == 0


class FocusClient:
    """Another program the user works in (tools/focus_client.py): a GTK window that reports its
    focus changes and every key that reaches it."""

    def __init__(self, compositor: "Compositor", title: str, backend: str):
        self.title = title
        self.backend = backend
        env = compositor.env(GDK_BACKEND=backend, NO_AT_BRIDGE="1")
        self.watch = harness.LineWatch([SYSTEM_PYTHON, str(compositor.staged(TOOLS / "focus_client.py")),
                                        title], env, compositor.log_dir,
                                       f"client-{backend}", user=compositor.user)
        self.compositor = compositor
        wait_until(lambda: self._alive() and self.events("ready"), timeout=60,
                   what=f"the {backend} client {title!r} to be shown")

    def _alive(self) -> bool:
        if not self.watch.process.alive():
            raise Abort(f"the client {self.title!r} exited\n{self.watch.process.output_tail()}")
        return True

    def events(self, kind: str | None = None) -> list[dict]:
        out = []
        for line in self.watch.snapshot():
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if kind is None or event.get("event") == kind:
                out.append(event)
        return out

    def has_focus(self) -> bool:
        """Whether the last focus change it saw gave it the keyboard."""
        changes = [e["event"] for e in self.events() if e["event"] in ("focus-in", "focus-out")]
        return bool(changes) and changes[-1] == "focus-in"

    def keys(self) -> list[str]:
        return [e["key"] for e in self.events("key")]

    def wait_for_focus(self, timeout: float = 60) -> None:
        wait_until(lambda: self._alive() and self.has_focus(), timeout,
                   what=f"the client {self.title!r} to have the keyboard focus")

    def wait_for_key(self, key: str, press: str | None = None, timeout: float = 60) -> None:
        """Wait until key reaches the client; with press, press that again while it does not
        (a virtual keyboard's first key can be lost while the compositor takes its keymap).
        A key pressed after others that arrives proves the client had the keyboard throughout
        and that every earlier key has been handled."""
        seen = len(self.keys())

        def arrived() -> bool:
            self._alive()
            if key in self.keys()[seen:]:
                return True
            if press:
                self.compositor.key(press)
            return False
        wait_until(arrived, timeout, interval=0.5, what=f"{key!r} to reach {self.title!r}")

    def stop(self) -> None:
        self.watch.stop()


class Compositor:
    """A headless Wayland compositor with (unless xwayland is False) Xwayland. Looks like a
    harness.Display to the harness: env() for clients, x for X11 queries (None without
    Xwayland), log_dir, width and height, stop()."""

    name = ""
    desktop = ""  # XDG_CURRENT_DESKTOP of the session it stands for
    needs_non_root = False

    def __init__(self, workdir: Path, log_dir: Path, home: harness.Home,
                 bus: harness.SessionBus, width: int = 1920, height: int = 1080,
                 xwayland: bool = True, user: User | None = None):
        self.workdir = workdir
        self.log_dir = log_dir
        self.home = home
        self.bus = bus
        self.width, self.height = width, height
        self.xwayland = xwayland
        self.user = user
        self.process: Process | None = None
        self.wayland_display = ""
        self.x_display = ""
        self.xauthority = ""
        self.x: harness.X | None = None
        self._helpers: list[Any] = []
        self._base_env = {k: v for k, v in os.environ.items()
                          if k in ("PATH", "LANG", "LC_ALL", "TZ")}
        self._base_env.setdefault("LANG", "C.UTF-8")
        self._staged = workdir / "staged"
        try:
            self._start()
            if self.xwayland:
                self.x = harness.X(self.env(), self.user)
                wait_until(self._x_managed, timeout=90,
                           what=f"{self.name}'s Xwayland to have a window manager")
        except BaseException:
            self.stop()
            raise

    # --- for subclasses

    def _start(self) -> None:
        raise NotImplementedError

    def key(self, *combos: str) -> None:
        """Press each combo ("ctrl+shift+space") through the compositor's own input path."""
        raise NotImplementedError

    # --- environment

    def session_env(self) -> dict[str, str]:
        """What the compositor itself runs with."""
        return {**self._base_env, **self.home.env(),
                "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
                "XDG_CURRENT_DESKTOP": self.desktop, "XDG_SESSION_TYPE": "wayland",
                "XDG_SESSION_DESKTOP": self.desktop.lower()}

    def env(self, **extra: str) -> dict[str, str]:
        """What a program of this session sees: the Wayland display, Xwayland's display (when
        there is one), the session bus, a desktop's variables."""
        env = self.session_env()
        env["WAYLAND_DISPLAY"] = self.wayland_display
        if self.x_display:
            env["DISPLAY"] = self.x_display
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        env.update(extra)
        return env

    def staged(self, path: Path) -> Path:
        """path as the compositor's user can read it: itself, or a copy in the work folder."""
        if readable_by(self.user, path):
            return path
        self._staged.mkdir(exist_ok=True)
        copy = self._staged / path.name
        if path.is_dir():
            shutil.copytree(path, copy, dirs_exist_ok=True)
        else:
            shutil.copy2(path, copy)
        if self.user:
            for p in [self._staged, *self._staged.rglob("*")]:
                os.chown(p, self.user.uid, self.user.gid)
        return copy

    def stage_binary(self, binary: Path) -> Path:
        """The shell's binary where the compositor's user can run it, with its web process
        extension beside it."""
        if readable_by(self.user, binary):
            return binary
        self.staged(binary.parent / "webext")
        return self.staged(binary)

    # --- waiting

    def _alive(self) -> None:
        if self.process is None or not self.process.alive():
            raise Abort(f"{self.name} exited\n{self.process.output_tail() if self.process else ''}")

    def _socket_up(self) -> bool:
        self._alive()
        return bool(self.wayland_display) and (self.home.runtime / self.wayland_display).exists()

    def _x_managed(self) -> bool:
        self._alive()
        assert self.x is not None
        check = self.x.props(None, _NET_SUPPORTING_WM_CHECK="x")["_NET_SUPPORTING_WM_CHECK"]
        return bool(check)

    def _wait_for_report_file(self, path: Path, what: str) -> dict[str, str]:
        """The variables that a command the compositor started wrote, as NAME=value lines."""
        def read() -> dict[str, str] | None:
            self._alive()
            if not path.exists():
                return None
            text = path.read_text()
            if not text.endswith("END\n"):
                return None
            return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        return wait_until(read, timeout=90, what=what)

    def report_command(self, path: Path) -> str:
        """A shell command that writes what the compositor gives its clients into path."""
        return (f"printf 'DISPLAY=%s\\nXAUTHORITY=%s\\nWAYLAND_DISPLAY=%s\\nSWAYSOCK=%s\\nEND\\n' "
                f"\"$DISPLAY\" \"$XAUTHORITY\" \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" > {path}")

    # --- clients

    def spawn_client(self, title: str = "Other client", backend: str = "wayland",
                     focus: bool = True) -> FocusClient:
        """Another program's window (GDK_BACKEND=backend), shown and, with focus, holding the
        keyboard."""
        client = FocusClient(self, title, backend)
        self._helpers.append(client)
        if focus:
            self.focus(client)
            self.wait_for_focus(client)
        return client

    def focus(self, client: FocusClient) -> None:
        """Give client the keyboard as a user's click would: an X11 window through the window
        manager (_NET_ACTIVE_WINDOW); a new Wayland window has it when nothing else does."""
        if client.backend == "x11" and self.x is not None:
            wait_until(lambda: self.x.run("wmctrl", "-F", "-a", client.title, check=False) == ""
                       and self._x_focused(client.title),
                       what=f"{client.title!r} to be activated")

    def wait_for_focus(self, client: FocusClient) -> None:
        client.wait_for_focus()

    def _x_focused(self, title: str) -> bool:
        assert self.x is not None
        active = self.x.active_window()
        return active is not None and self.x.title(active) == title

    def run(self, *argv: str, check: bool = True, timeout: float = 60) -> str:
        """A tool run in the session, as its user."""
        result = subprocess.run([str(a) for a in argv], env=self.env(), capture_output=True,
                                text=True, timeout=timeout * harness.timeout_scale(),
                                **self.as_user())
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(map(str, argv))} failed ({result.returncode}): "
                               f"{result.stderr.strip()}")
        return result.stdout

    def as_user(self) -> dict[str, Any]:
        """subprocess arguments that run a tool as the compositor's user."""
        return harness.as_user(self.user)

    # --- as harness.Display

    def watch_maps(self) -> harness.MapWatch:
        return harness.MapWatch(self)  # type: ignore[arg-type]

    def watch_active_window(self) -> harness.ActiveWindowWatch:
        return harness.ActiveWindowWatch(self)  # type: ignore[arg-type]

    def watch_focus(self, w: int) -> harness.FocusWatch:
        return harness.FocusWatch(self, w)  # type: ignore[arg-type]

    def stop(self) -> None:
        for helper in reversed(self._helpers):
            try:
                helper.stop()
            except Exception:  # noqa: BLE001 - best effort
                pass
        self._helpers.clear()
        if self.process:
            self.process.stop(grace=5)


class Mutter(Compositor):
    name = "mutter"
    desktop = "GNOME"

    def _start(self) -> None:
        harness.require_tools("mutter")
        self.wayland_display = f"tessamo-mutter-{os.getpid()}"
        argv = ["mutter", "--headless", "--wayland", "--virtual-monitor",
                f"{self.width}x{self.height}", f"--wayland-display={self.wayland_display}"]
        if not self.xwayland:
            argv.append("--no-x11")
        self.process = Process(argv, self.session_env(), self.log_dir, "mutter")
        wait_until(self._socket_up, timeout=90, what="mutter's Wayland socket")
        if self.xwayland:
            self.x_display, self.xauthority = wait_until(self._xwayland, timeout=90,
                                                         what="mutter to start Xwayland")
        self._keys: subprocess.Popen | None = None
        self._keys_lock = threading.Lock()
        # Headless mutter has no keyboard, and without one no Wayland client gets the keyboard
        # focus. The remote desktop session's virtual keyboard appears with its first key, so
        # the session presses one that types nothing (Shift) before any client is shown.
        self.key("shift")

    def _xwayland(self) -> tuple[str, str] | None:
        """Xwayland's display and cookie file, from the command line mutter started it with."""
        self._alive()
        assert self.process is not None
        for pid in self.process.tree():
            try:
                argv = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
            except OSError:
                continue
            if not argv or not argv[0].endswith(b"Xwayland"):
                continue
            args = [a.decode() for a in argv if a]
            display = next((a for a in args if re.fullmatch(r":\d+", a)), None)
            auth = args[args.index("-auth") + 1] if "-auth" in args else ""
            if display and Path(f"/tmp/.X11-unix/X{display[1:]}").exists():
                return display, auth
        return None

    def key(self, *combos: str) -> None:
        with self._keys_lock:
            if self._keys is None:
                log = open(self.log_dir / "mutter-keys.stderr.txt", "wb")
                self._keys = subprocess.Popen([SYSTEM_PYTHON, str(TOOLS / "mutter_keys.py")],
                                              env=self.env(), stdin=subprocess.PIPE,
                                              stdout=subprocess.PIPE, stderr=log, text=True)
                self._helpers.append(_Popen(self._keys, log))
                self._expect("ready")
            for combo in combos:
                assert self._keys.stdin is not None
                self._keys.stdin.write(combo + "\n")
                self._keys.stdin.flush()
                self._expect("ok")

    def _expect(self, word: str) -> None:
        assert self._keys is not None and self._keys.stdout is not None
        line = self._keys.stdout.readline().strip()
        if line != word:
            raise RuntimeError(f"mutter's remote desktop session answered {line!r}, not "
                               f"{word!r} (see mutter-keys.stderr.txt)")


class _Popen:
    """A helper process without a session of its own, stopped with its compositor."""

    def __init__(self, popen: subprocess.Popen, log: Any):
        self.popen, self.log = popen, log

    def stop(self) -> None:
        if self.popen.poll() is None:
            self.popen.kill()
        self.popen.wait(30)
        for pipe in (self.popen.stdin, self.popen.stdout):
            if pipe:
                pipe.close()
        self.log.close()


class KWin(Compositor):
    name = "kwin_wayland"
    desktop = "KDE"

    @staticmethod
    def binary() -> Path:
        """A plain copy of kwin_wayland (without its file capability), kept in the build tree."""
        source = Path("/usr/bin/kwin_wayland")
        if not source.exists():
            raise RuntimeError(f"{source} is missing (make deps installs kwin-wayland)")
        copy = harness.build_dir() / "e2e-tools" / "kwin_wayland"
        stat = source.stat()
        if not copy.exists() or copy.stat().st_size != stat.st_size or \
                copy.stat().st_mtime != stat.st_mtime:
            copy.parent.mkdir(parents=True, exist_ok=True)
            temporary = Path(tempfile.mktemp(dir=copy.parent, prefix=".kwin_wayland."))
            shutil.copyfile(source, temporary)
            os.utime(temporary, ns=(stat.st_atime_ns, stat.st_mtime_ns))
            temporary.chmod(0o755)
            temporary.replace(copy)  # atomic, so parallel runs never exec half a copy
        return copy

    def session_env(self) -> dict[str, str]:
        return {**super().session_env(), "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1",
                "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5",
                # The software renderer: no GPU here, and QPainter costs far less than llvmpipe.
                "KWIN_COMPOSE": "Q"}

    def _start(self) -> None:
        self.wayland_display = f"tessamo-kwin-{os.getpid()}"
        report = self.workdir / "kwin-session.txt"
        argv = [str(self.binary()), "--virtual", "--socket", self.wayland_display,
                "--width", str(self.width), "--height", str(self.height), "--no-lockscreen"]
        if self.xwayland:
            argv.append("--xwayland")
        argv.append("sh -c " + _quote(self.report_command(report)))
        self.process = Process(argv, self.session_env(), self.log_dir, "kwin_wayland")
        wait_until(self._socket_up, timeout=90, what="kwin_wayland's Wayland socket")
        values = self._wait_for_report_file(report, "kwin_wayland to start its session")
        if self.xwayland:
            self.x_display = values.get("DISPLAY", "")
            self.xauthority = values.get("XAUTHORITY", "")
            if not self.x_display:
                raise RuntimeError("kwin_wayland --xwayland gave its clients no DISPLAY")

    def key(self, *combos: str) -> None:
        tool = harness.build_dir() / "tests" / "e2e-kwin-fake-input"
        if not tool.exists():
            raise FileNotFoundError(f"{tool} is not built (cmake --build {harness.build_dir()})")
        self.run(str(tool), *combos)

    def script(self, source: str) -> None:
        """Run a KWin script (JavaScript) in KWin's scripting engine, through D-Bus."""
        path = self.workdir / f"kwin-script-{len(self._helpers)}-{os.urandom(4).hex()}.js"
        path.write_text(source)
        out = self.run("gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                       "/Scripting", "--method", "org.kde.kwin.Scripting.loadScript", str(path),
                       path.stem)
        number = re.search(r"(-?\d+)", out)
        if not number or int(number.group(1)) < 0:
            raise RuntimeError(f"KWin did not load the script: {out.strip()}")
        self.run("gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                 f"/Scripting/Script{number.group(1)}", "--method", "org.kde.kwin.Script.run")


def _quote(text: str) -> str:
    return "'" + text.replace("'", "'\\''") + "'"


class Sway(Compositor):
    name = "sway"
    desktop = "sway"
    needs_non_root = True

    def __init__(self, *args: Any, config: Iterable[str] = (), keyboard: bool = True,
                 **kwargs: Any):
        self.config_lines = list(config)
        self.keyboard = keyboard
        super().__init__(*args, **kwargs)

    def session_env(self) -> dict[str, str]:
        return {**super().session_env(), "WLR_BACKENDS": "headless",
                "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
                "WLR_HEADLESS_OUTPUTS": "1"}

    def env(self, **extra: str) -> dict[str, str]:
        env = super().env(**extra)
        if getattr(self, "ipc_socket", ""):
            env["SWAYSOCK"] = self.ipc_socket
        return env

    def _start(self) -> None:
        harness.require_tools("sway", "swaymsg", "wtype")
        report = self.workdir / "sway-session.txt"
        config = self.workdir / "sway.conf"
        config.write_text("\n".join([
            f"output HEADLESS-1 resolution {self.width}x{self.height} position 0 0",
            f"xwayland {'enable' if self.xwayland else 'disable'}",
            f"exec {self.report_command(report)}",
            *self.config_lines, ""]))
        if self.user:
            os.chown(self.workdir, self.user.uid, self.user.gid)
            os.chown(config, self.user.uid, self.user.gid)
        self.process = Process(["sway", "--config", str(config)], self.session_env(),
                               self.log_dir, "sway", user=self.user)
        values = self._wait_for_report_file(report, "sway to start its session")
        self.wayland_display = values.get("WAYLAND_DISPLAY", "")
        self.ipc_socket = values.get("SWAYSOCK", "")
        wait_until(self._socket_up, timeout=90, what="sway's Wayland socket")
        # Headless sway has no keyboard, and without one no client gets the keyboard focus: a
        # virtual keyboard that stays (wtype waiting for a month) is there from the start. Its
        # keymap is wtype's own, which Xwayland takes over; without it, Xwayland keeps its own.
        if self.keyboard:
            self._helpers.append(Process(["wtype", "-s", "2147483647"], self.env(),
                                         self.log_dir, "wtype-keyboard", user=self.user))
        if self.xwayland:
            self.x_display = values.get("DISPLAY", "")
            if not self.x_display:
                raise RuntimeError("sway gave its clients no DISPLAY (xwayland enable)")

    def key(self, *combos: str) -> None:
        for combo in combos:
            *modifiers, last = combo.split("+")
            argv = ["wtype"]
            for m in modifiers:
                argv += ["-M", m]
            argv += ["-k", last]
            for m in reversed(modifiers):
                argv += ["-m", m]
            self.run(*argv)

    def msg(self, *argv: str, kind: str = "command") -> Any:
        return json.loads(self.run("swaymsg", "-r", "-t", kind, *argv) or "null")

    def tree(self) -> dict:
        return self.msg(kind="get_tree")

    def focus(self, client: FocusClient) -> None:
        pattern = re.sub(r'([.^$*+?()\[\]{}|\\"])', r"\\\1", client.title)
        command = f'[title="^{pattern}$"] focus'

        def focused() -> bool:  # once sway has the window in its tree
            answers = json.loads(self.run("swaymsg", "-r", command, check=False) or "[]")
            return bool(answers) and all(a.get("success") for a in answers)
        wait_until(focused, what=f"sway to focus {client.title!r}")

    def wait_for_focus(self, client: FocusClient) -> None:
        if self.keyboard:
            return client.wait_for_focus()
        # Without a keyboard no client is told it has the focus; sway still says whom it gave it.
        wait_until(lambda: [n.get("name") for n in self.nodes() if n.get("focused")]
                   == [client.title], what=f"sway to focus {client.title!r}")

    def nodes(self) -> list[dict]:
        """Every node of sway's tree (outputs, workspaces, windows)."""
        found, todo = [], [self.tree()]
        while todo:
            node = todo.pop()
            found.append(node)
            todo.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return found

    def screenshot(self) -> "Image":
        """The output as the user sees it (grim, through wlroots' screen copy)."""
        return Image.from_ppm(subprocess.run(
            ["grim", "-t", "ppm", "-"], env=self.env(), capture_output=True, check=True,
            timeout=60 * harness.timeout_scale(), **self.as_user()).stdout)


class Image:
    """An RGB picture, as grim takes it (binary PPM)."""

    def __init__(self, width: int, height: int, pixels: bytes):
        self.width, self.height, self.pixels = width, height, pixels

    @classmethod
    def from_ppm(cls, data: bytes) -> "Image":
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not m or m.group(3) != b"255":
            raise ValueError("not an 8-bit binary PPM")
        width, height = int(m.group(1)), int(m.group(2))
        return cls(width, height, data[m.end():m.end() + width * height * 3])

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        i = (y * self.width + x) * 3
        return self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]


COMPOSITORS = {"mutter": Mutter, "kwin_wayland": KWin, "sway": Sway}


class CompositorTestCase(harness.ShellTestCase):
    """harness.ShellTestCase on a Wayland compositor instead of Xvfb: per test a fresh
    compositor (`compositor`, with Xwayland unless `xwayland` is False), an isolated home, a
    private session bus, the test site and, unless `launch` is False, the shell. self.display
    is the compositor (harness.Display's interface, with key() and spawn_client()); self.x is
    Xwayland (None without it). Under sway as root, the session runs as TEST_USER."""

    compositor: type[Compositor] = Mutter
    xwayland: bool = True
    compositor_config: tuple[str, ...] = ()  # sway: more lines for its configuration

    def needs_keyboard(self) -> bool:
        """sway: whether a keyboard is there from the start (without one, no client has the
        keyboard focus; with one, Xwayland takes the keyboard's keymap)."""
        return True

    def setUp(self) -> None:
        self.workdir = Path(tempfile.mkdtemp(prefix="tessamo-e2e-"))
        self.workdir.chmod(0o755)
        self.logs = self.workdir / "logs"
        self.logs.mkdir()
        self.addCleanup(self._finish)
        self.user = test_user() if self.compositor.needs_non_root else None
        self.home = harness.Home(self.workdir / "user")
        if self.user:
            self.home.give_to(self.user)
        self.bus = harness.SessionBus(self.logs, {**self.home.env(),
                                                  "PATH": os.environ.get("PATH", "")},
                                      user=self.user)
        self.addCleanup(self.bus.stop)
        extra = ({"config": self.compositor_config, "keyboard": self.needs_keyboard()}
                 if self.compositor is Sway else {})
        self.display = self.compositor(self.workdir, self.logs, self.home, self.bus,  # type: ignore[assignment]
                                       *self.screen, xwayland=self.xwayland, user=self.user,
                                       **extra)
        self.addCleanup(self.display.stop)
        self.x = self.display.x  # type: ignore[assignment]
        self.site = harness.Site(self.logs)
        self.addCleanup(self.site.stop)
        if self.x is not None:
            self.maps = self.display.watch_maps()
            self.addCleanup(self.maps.stop)
            self.active = self.display.watch_active_window()
            self.addCleanup(self.active.stop)
        self.prepare()
        if self.launch:
            self.shell = self.start_shell()

    def start_shell(self, env: dict[str, str | None] | None = None, binary: Path | None = None,
                    args: Iterable[str] = (), home: harness.Home | None = None,
                    name: str = "shell") -> harness.Shell:
        binary = self.display.stage_binary(binary or harness.shell_binary(self.binary))  # type: ignore[attr-defined]
        shell = harness.Shell(binary, self.display, home or self.home, self.logs,  # type: ignore[arg-type]
                              env={**self.shell_env, **(env or {})}, args=args, bus=self.bus,
                              name=name, user=self.user)
        self.addCleanup(shell.stop)
        self.addCleanup(self._on_failure, shell)
        return shell

    def quick_window(self, main: int | None = None, timeout: float = 60) -> int:
        """The shell's other toplevel, shown or not, managed or not (under sway it is an
        override-redirect window)."""
        main = self.main_window() if main is None else main
        assert self.x is not None

        def find() -> int | None:
            self._check_running()
            others = [w for w in self.x.client_windows(pid=self.shell.pid, unmanaged=True)
                      if w != main]
            if len(others) > 1:
                raise Abort(f"more than two windows of the shell: {others + [main]}")
            return others[0] if others else None
        return wait_until(find, timeout, what="the quick window to exist")

    def _on_failure(self, shell: harness.Shell) -> None:
        if not self._failed():
            return
        try:
            if isinstance(self.display, Sway):
                (self.logs / "sway-tree.json").write_text(json.dumps(self.display.tree(), indent=1))
            if self.x is not None:
                (self.logs / "windows.txt").write_text(self.x.run("xwininfo", "-root", "-tree"))
        except Exception as e:  # noqa: BLE001 - best effort
            (self.logs / "windows.txt").write_text(f"no window list: {e!r}\n")
        tail = shell.output_tail()
        if tail:
            print(f"\n{tail}", file=sys.stderr)
