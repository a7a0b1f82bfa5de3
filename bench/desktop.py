"""The desktop that the benchmarks run their programs on: Xvfb on a free display, openbox and
a private session bus, stopped together whatever happens."""

from __future__ import annotations

import ctypes
import importlib.machinery
import os
import shutil
import signal
import subprocess
import sys
import types
import time
from pathlib import Path
from typing import Any, Callable


def shortcut_benchmark():
    """The shortcut benchmark's module (bench/shortcut/run.py), loaded once: the dictation and
    day benchmarks send their presses with its Sender."""
    if "shortcut_bench" in sys.modules:
        return sys.modules["shortcut_bench"]
    path = Path(__file__).resolve().parent / "shortcut" / "run.py"
    module = types.ModuleType("shortcut_bench")
    module.__file__ = str(path)
    sys.modules["shortcut_bench"] = module  # its dataclasses look themselves up there
    importlib.machinery.SourceFileLoader("shortcut_bench", str(path)).exec_module(module)
    return module


def end_with_parent() -> None:
    """In the child before exec: a SIGTERM when the bench itself dies, however it dies."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGTERM, 0, 0, 0)


class Desktop:
    """Xvfb on a free display, openbox and a session bus; all stopped by close()."""

    def __init__(self, work: Path, log: Callable[[str], None], screen: str = "1920x1080x24",
                 extra_env: dict[str, str] | None = None) -> None:
        self._log = log
        self._screen = screen
        self._procs: list[subprocess.Popen[bytes]] = []
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                 "GDK_SCALE", "GDK_DPI_SCALE", "GDK_BACKEND", "XAUTHORITY")}
        self.env.update(extra_env or {})
        try:
            self._start_x(work)
            self._start_wm()
            self._start_bus()
        except BaseException:
            self.close()
            raise

    def _spawn(self, argv: list[str], **kwargs: Any) -> subprocess.Popen[bytes]:
        # The desktop starts before any thread of ours, so a pre-exec hook is safe here.
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, start_new_session=True,
                                preexec_fn=end_with_parent, **kwargs)
        self._procs.append(proc)
        return proc

    def _start_x(self, work: Path) -> None:
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                     "-screen", "0", self._screen], pass_fds=(write_end,),
                    stdout=subprocess.DEVNULL, stderr=open(work / "xvfb.log", "wb"))
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            raise SystemExit("Xvfb did not start: " +
                             (work / "xvfb.log").read_text(errors="replace")[-2000:])
        self.env["DISPLAY"] = f":{number.decode()}"
        self._log(f"Xvfb on {self.env['DISPLAY']}")

    def _start_wm(self) -> None:
        self._spawn(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 capture_output=True, text=True)
            if "window id" in out.stdout:
                return
            time.sleep(0.05)
        raise SystemExit("openbox did not take the display")

    def _start_bus(self) -> None:
        # A desktop session has a bus; without one, GIO and the accessibility bridge would try
        # to start their own on each launch.
        if not shutil.which("dbus-daemon"):
            self.env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
            return
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        assert bus.stdout is not None
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise SystemExit("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def close(self) -> None:
        for proc in reversed(self._procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for proc in reversed(self._procs):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
