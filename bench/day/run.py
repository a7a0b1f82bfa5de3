#!/usr/bin/env python3
"""Working-day benchmark: the memory, open files and threads of each of the shell's processes
across a simulated working day, in a shorter form, against what the engine alone keeps for the
same input.

A day is 2,000 presses of the quick dictation shortcut (each answered by the quick page with
hide_quick), 500 microphone captures started and stopped in the quick page (each on a press of
its own, before the page hides: the engine grants capture to a shown page only), 500 report
downloads from the main page, 20,000 bridge calls and 200 reloads of the main page. --scale
shortens it (0.25: a quarter of each). The day runs in --slices equal slices, each with its share
of every operation, interleaved; before the first, --warmup slices of the same mix are run
unmeasured.

One private desktop (Xvfb, openbox, a session bus, an isolated home), a PulseAudio daemon of the
run's own (a null sink, and a source over its monitor as the default source), the end-to-end test
site (tests/e2e/harness.py) with day.js as the main and the quick page, and the shortcut
benchmark's key sender for real XTest presses.

After the warm-up and after each slice, with the pages idle, each process's figures are taken:
PSS (Pss_Anon + Pss_Shmem of /proc/<pid>/smaps_rollup, as the soak benchmark takes it: the
libraries' file-backed pages are left out), open file descriptors and threads. Before that both
pages make garbage until the engine has collected its heap: what a page dropped (a stopped
stream, a downloaded blob) holds memory and descriptors in the web and network processes until
the engine collects it, which a real application's own work brings about sooner or later. A PSS
figure is the median of half-second samples over --settle seconds once they stop going down;
descriptors and threads are taken once they have not changed for 10 s. The growth per 1,000
operations is the least-squares slope of a process's PSS over the operations since the warm-up.

The engine's own share, in the same run once the shell has ended: the dictation benchmark's bare
bar (a WebKitGTK web view in a hidden bar, every permission allowed) shown, made to capture and
hidden as often as the day captured, and the shortcut benchmark's bare page (a focused WebKitGTK
web view) sent as many Ctrl+Shift+Space presses as the day pressed; each after a warm-up of a
quarter as many.

  day.pss.ui, day.pss.web, day.pss.network
      ours = PSS at the end, baseline = PSS after the warm-up (MiB; the web processes summed);
      goal: a growth of at most 0.05 MiB per 1,000 operations, as a ratio end / start
  day.ui_vs_engine
      ours = the UI process's growth over the day (its slope times the operations), baseline =
      what the two bare programs grew by for the same captures and presses (MiB); goal: not more
  day.fds, day.threads
      ours = at the end, baseline = after the warm-up, over the shell's processes; goal: flat

--ops runs only some operations (to measure one on its own); --each runs every operation
alone, each with a shell of its own, and prints their growth side by side. --heaptrack profiles
the UI process from after its start (with --env Malloc=1 the engine's own allocations go through
malloc, where the profiler sees them).

Python standard library only.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path
from typing import Any, Callable

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent

DAY = {"presses": 2000, "captures": 500, "downloads": 500, "calls": 20000, "reloads": 200}
GOAL_MIB_PER_1000 = 0.05
KINDS = ("ui", "web", "network")
PSS_PARTS = ("Pss_Anon:", "Pss_Shmem:")
COLLECT_ARRAYS = 300  # of 100,000 numbers each: some 240 MB of garbage per page
STEADY_SECONDS = 10  # descriptors and threads unchanged this long count as settled


def log(message: str) -> None:
    print(f"[day] {message}", file=sys.stderr, flush=True)


# --------------------------------------------------------------------------------------------
# Figures of processes

def kind_of(pid: int, ui_name: str) -> str | None:
    try:
        comm = Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return None
    if comm == ui_name[:15]:  # the kernel keeps 15 characters of a program's name
        return "ui"
    if comm.startswith("WebKitWebProces"):
        return "web"
    if comm.startswith("WebKitNetworkPr"):
        return "network"
    return None  # helpers of the engine's (a sandbox, a bus proxy): not ours to measure


def pss_kib(pid: int) -> int:
    try:
        text = Path(f"/proc/{pid}/smaps_rollup").read_text()
    except OSError:
        return 0  # gone meanwhile
    return sum(int(line.split()[1]) for line in text.splitlines() if line.startswith(PSS_PARTS))


def fds(pid: int) -> int:
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def threads(pid: int) -> int:
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("Threads:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def by_kind(procs: dict[int, str], figure: Callable[[int], int]) -> dict[str, int]:
    return {kind: sum(figure(p) for p, k in procs.items() if k == kind) for kind in KINDS}


def measure(procs: Callable[[], dict[int, str]], settle: float,
            limit: float = 120) -> dict[str, Any]:
    """The processes' figures by kind, once settled: PSS (KiB; the median of the last `settle`
    seconds of half-second samples, once the total no longer goes down, or after `limit`
    seconds), then descriptors and threads (once unchanged for STEADY_SECONDS, or after
    `limit`)."""
    per_window = max(2, int(settle / 0.5))
    samples: list[dict[str, int]] = []
    deadline = time.monotonic() + limit
    while True:
        samples.append(by_kind(procs(), pss_kib))
        if len(samples) >= 2 * per_window:
            total = [sum(s.values()) for s in samples]
            last = statistics.median(total[-per_window:])
            previous = statistics.median(total[-2 * per_window:-per_window])
            if last >= 0.995 * previous or time.monotonic() >= deadline:
                break
        time.sleep(0.5)
    window = samples[-per_window:]
    counts: list[tuple[dict[str, int], dict[str, int]]] = []
    deadline = time.monotonic() + limit
    steady = int(STEADY_SECONDS / 0.5)
    while True:
        now = procs()
        counts.append((by_kind(now, fds), by_kind(now, threads)))
        if len(counts) >= steady and all(c == counts[-1] for c in counts[-steady:]):
            break
        if time.monotonic() >= deadline:
            break
        time.sleep(0.5)
    now = procs()
    return {
        "pss_kib": {kind: int(statistics.median(s[kind] for s in window)) for kind in KINDS},
        "fds": counts[-1][0],
        "threads": counts[-1][1],
        "processes": {kind: sum(1 for k in now.values() if k == kind) for kind in KINDS},
    }


def slope(xs: list[float], ys: list[float]) -> float:
    """The median of the slopes between every two points (Theil and Sen): a steady growth,
    not thrown by one step (a cache the engine fills once, a point taken mid-collection)."""
    slopes = [(ys[j] - ys[i]) / (xs[j] - xs[i])
              for i in range(len(xs)) for j in range(i + 1, len(xs)) if xs[j] != xs[i]]
    return statistics.median(slopes) if slopes else 0.0


# --------------------------------------------------------------------------------------------
# The desktop

class Desk:
    """The desktop, the sound server, the site and the key sender of one run; close() stops
    them and whatever was added to `stops`."""

    def __init__(self, harness, work: Path, sender_binary: Path) -> None:
        self.harness = harness
        self.work = work
        self.stops: list[Callable[[], Any]] = []
        self.logs = work / "logs"
        self.logs.mkdir(parents=True, exist_ok=True)
        try:
            self.display = harness.Display(self.logs, 1920, 1080)
            self.stops.append(self.display.stop)
            self.home = harness.Home(work / "user")
            self.bus = harness.SessionBus(self.logs, self.display.env(**self.home.env()))
            self.stops.append(self.bus.stop)
            self.pulse_env = self._start_pulse()
            self.site = harness.Site(self.logs)
            self.stops.append(self.site.stop)
            self.sender = _sender(sender_binary, self.display.env())
            self.stops.append(self.sender.close)
        except BaseException:
            self.close()
            raise

    def _start_pulse(self) -> dict[str, str]:
        socket = self.work / "pulse" / "native"
        socket.parent.mkdir(parents=True)
        script = self.work / "pulse.pa"
        script.write_text(
            f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
            "load-module module-null-sink sink_name=speaker\n"
            "load-module module-remap-source source_name=mic master=speaker.monitor\n"
            "set-default-sink speaker\nset-default-source mic\n")
        # The desk's own bus, and no display: without them the daemon and pactl would start a
        # session bus of their own through X11, which would outlive the run.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **self.home.env(),
               "PULSE_SERVER": f"unix:{socket}",
               "DBUS_SESSION_BUS_ADDRESS": self.bus.address or "disabled:"}
        pulse = self.harness.Process(
            ["pulseaudio", "-n", "-F", str(script), "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no"], env, self.logs, "pulseaudio")
        self.stops.append(pulse.stop)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and pulse.alive():
            info = subprocess.run(["pactl", "info"], env=env, capture_output=True, text=True)
            if "Default Source: mic" in info.stdout:
                return {"PULSE_SERVER": env["PULSE_SERVER"]}
            time.sleep(0.1)
        raise SystemExit(f"pulseaudio did not start\n{pulse.output_tail()}")

    def wait(self, match: Callable[[dict], bool], what: str, after: int, timeout: float = 120,
             alive: Callable[[], bool] | None = None) -> dict:
        """The first report after `after` that matches; a "day-error" report ends the run."""
        def check() -> None:
            if alive and not alive():
                raise SystemExit(f"the program under test exited while waiting for {what}")
        report = self.site.wait_for_report(
            lambda r: match(r) or r["kind"] == "day-error", timeout, after, check=check)
        if report["kind"] == "day-error":
            raise SystemExit(f"a page failed while waiting for {what}: {report['data']}")
        return report

    def close(self) -> None:
        while self.stops:
            try:
                self.stops.pop()()
            except Exception as e:  # noqa: BLE001 - keep stopping the rest
                log(f"stopping: {e!r}")
        self._sweep()

    def _sweep(self) -> None:
        """What the run's programs had started and left behind (services the session bus
        started for them, such as the accessibility bus): every process whose environment names
        this run's folder."""
        mark = str(self.work).encode()

        def left() -> list[int]:
            found = []
            for entry in Path("/proc").iterdir():
                if entry.name.isdigit() and int(entry.name) != os.getpid():
                    try:
                        if mark in (entry / "environ").read_bytes():
                            found.append(int(entry.name))
                    except OSError:
                        pass
            return found
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in left():
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            deadline = time.monotonic() + 5
            while left() and time.monotonic() < deadline:
                time.sleep(0.1)


def _sender(binary: Path, env: dict[str, str]):
    """The shortcut benchmark's Sender over its key_sender helper."""
    sys.path.insert(0, str(HERE.parent))
    from desktop import shortcut_benchmark  # noqa: PLC0415  (bench/desktop.py)
    shortcut = shortcut_benchmark()
    return shortcut.Sender(str(binary), env)


# --------------------------------------------------------------------------------------------
# The shell's day

class Day:
    """The shell on the desk, its two pages running day.js, and the day's operations."""

    def __init__(self, desk: Desk, shell_binary: Path, extra_env: dict[str, str]) -> None:
        self.desk = desk
        harness = desk.harness
        self._cond = threading.Condition()
        self._queues: dict[str, list[dict]] = {"main": [], "quick": []}
        self._next_id = 1
        page = harness.page("", head=f"<script>{(HERE / 'day.js').read_text()}</script>",
                            title="day").replace('<script src="/harness.js"></script>', "")
        desk.site.add("/", page)
        desk.site.add("/quick", page)
        desk.site.add("/day/next", self._next)
        desk.site.add("/day/landed", self._landed)
        seq = desk.site.last_seq()
        self.shell = harness.Shell(shell_binary, desk.display, desk.home, desk.logs,
                                   env={**desk.pulse_env, **extra_env}, bus=desk.bus,
                                   name="shell")
        self.ui_name = shell_binary.name
        desk.stops.append(self.shell.stop)
        for role in ("main", "quick"):
            self.wait(lambda r, role=role: r["kind"] == "day-ready" and r["data"]["role"] == role,
                      f"the {role} page", after=seq)
        self.presses = 0
        self.downloaded = 0
        self.seconds = {op: 0.0 for op in DAY}

    def processes(self) -> dict[int, str]:
        found = {}
        for pid in self.shell.tree():
            kind = kind_of(pid, self.ui_name)
            if kind:
                found[pid] = kind
        return found

    def measure(self, settle: float) -> dict[str, Any]:
        for role in ("main", "quick"):
            self.run(role, "collect", COLLECT_ARRAYS)
        return measure(self.processes, settle)

    # --- the site's side

    def _next(self, request) -> Any:
        role = (request.query.get("role") or [""])[0]
        deadline = time.monotonic() + 10
        with self._cond:
            queue = self._queues.get(role)
            while queue is not None and not queue and time.monotonic() < deadline:
                self._cond.wait(0.5)
            if not queue:
                return self.desk.harness.Response(204)
            command = queue.pop(0)
        return self.desk.harness.Response(200, json.dumps(command), "application/json")

    def _landed(self, request) -> Any:
        name = (request.query.get("name") or [""])[0]
        folder = self.desk.home.downloads
        path = folder / name
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if path.is_file() and path.stat().st_size > 0:
                # Taken away, as a user files a report: the folder stays as small as at the start.
                path.unlink()
                return self.desk.harness.Response(200)
            time.sleep(0.01)
        return self.desk.harness.Response(
            504, f"{name} not in {folder}: {sorted(p.name for p in folder.iterdir())}",
            "text/plain")

    # --- commands

    def wait(self, match: Callable[[dict], bool], what: str, after: int,
             timeout: float = 120) -> dict:
        try:
            return self.desk.wait(match, what, after, timeout, alive=self.shell.alive)
        except self.desk.harness.WaitTimeout as e:
            raise SystemExit(f"{e}\n{self.shell.output_tail()}") from None

    def command(self, role: str, op: str, n: int = 0, first: int = 0) -> tuple[int, int]:
        """Queues a command for the page; answers its id and the last report's seq before it."""
        with self._cond:
            seq = self.desk.site.last_seq()
            command = {"id": self._next_id, "op": op, "n": n, "first": first}
            self._next_id += 1
            self._queues[role].append(command)
            self._cond.notify_all()
        return command["id"], seq

    def run(self, role: str, op: str, n: int, first: int = 0) -> None:
        ident, seq = self.command(role, op, n, first)
        self.wait(lambda r: r["kind"] == "day-done" and r["data"]["id"] == ident,
                  f"{op} x{n}", after=seq, timeout=120 + n)

    def press(self, capture: bool) -> None:
        """One press of the shortcut: the quick window is shown, (captures,) and hides again.
        The day's first press is made again if nothing came of it: the first key through XTest
        on a fresh X server makes it announce a new keyboard, on which the shell's key grab is
        let go and made again, and a press in that moment goes past it."""
        self.presses += 1
        press = self.presses
        for attempt in range(2 if press == 1 else 1):
            seq = self.desk.site.last_seq()
            self.desk.sender.press()
            self.desk.sender.release()
            try:
                hidden = self.desk.wait(lambda r: r["kind"] == "day-hidden", f"press {press}",
                                        after=seq, timeout=30 if press == 1 else 60,
                                        alive=self.shell.alive)
                break
            except self.desk.harness.WaitTimeout as e:
                if attempt == 0 and press == 1:
                    log("the first press showed nothing; pressing again")
                    continue
                raise SystemExit(f"{e}\n{self.shell.output_tail()}") from None
        if hidden["data"]["n"] != press or hidden["data"]["captured"] != capture:
            raise SystemExit(f"press {press} (capturing: {capture}) was seen as "
                             f"{hidden['data']}")

    def do(self, op: str, n: int) -> None:
        if n <= 0:
            return
        started = time.monotonic()
        if op == "calls":
            self.run("main", "calls", n)
        elif op == "downloads":
            self.run("main", "downloads", n, first=self.downloaded + 1)
            self.downloaded += n
        elif op in ("presses", "captures"):
            if op == "captures":
                self.run("quick", "arm", n)
            for _ in range(n):
                self.press(capture=op == "captures")
        elif op == "reloads":
            for _ in range(n):
                _, seq = self.command("main", "reload")
                self.wait(lambda r: r["kind"] == "day-ready" and r["data"]["role"] == "main",
                          "the main page to load again", after=seq)
        self.seconds[op] += time.monotonic() - started

    def slice(self, counts: dict[str, int], rounds: int = 5) -> None:
        """The counts, interleaved: in each round a share of every operation."""
        for r in range(rounds):
            for op, n in counts.items():
                self.do(op, n // rounds + (1 if r < n % rounds else 0))


def attach_heaptrack(day: Day, out: Path) -> None:
    """heaptrack on the running UI process (its web processes, started before, are not
    profiled); it writes `out` once the process has ended."""
    ui = next(pid for pid, kind in day.processes().items() if kind == "ui")
    profiler = subprocess.Popen(["heaptrack", "-o", str(out), "-p", str(ui)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                start_new_session=True)
    # Waited for after the shell has been stopped (stops run last first).
    day.desk.stops.insert(day.desk.stops.index(day.shell.stop), lambda: profiler.wait(600))
    deadline = time.monotonic() + 120
    while "libheaptrack" not in Path(f"/proc/{ui}/maps").read_text():
        if time.monotonic() > deadline or profiler.poll() is not None:
            raise SystemExit("heaptrack did not attach")
        time.sleep(0.2)
    log(f"heaptrack attached to {ui}")


def run_day(desk: Desk, args, counts: dict[str, int], title: str) -> dict[str, Any]:
    """One day of the shell with `counts` in all: its measured points and their growth."""
    day = Day(desk, args.shell, dict(e.split("=", 1) for e in args.env))
    per_slice = {op: round(n / args.slices) for op, n in counts.items() if n}
    launched = day.measure(args.settle)
    log(f"{title}: launched; {launched['pss_kib']} KiB")
    if args.heaptrack:
        attach_heaptrack(day, args.heaptrack)
    for w in range(args.warmup):
        day.slice(per_slice)
        log(f"{title}: warm-up {w + 1}/{args.warmup} done")
    points = [day.measure(args.settle)]
    points[0]["ops"] = 0
    log(f"{title}: start {points[0]['pss_kib']} KiB")
    ops = 0
    for s in range(args.slices):
        day.slice(per_slice)
        ops += sum(per_slice.values())
        point = day.measure(args.settle)
        point["ops"] = ops
        points.append(point)
        log(f"{title}: slice {s + 1}/{args.slices}, {ops} operations: {point['pss_kib']} KiB, "
            f"fds {point['fds']}, threads {point['threads']}")
    day.shell.stop()
    kops = [p["ops"] / 1000 for p in points]
    return {
        "launched": launched, "points": points, "operations": ops,
        "counts": {op: n * args.slices for op, n in per_slice.items()},
        "seconds": {op: round(s, 1) for op, s in day.seconds.items() if s},
        "growth_mib_per_1000_ops": {
            kind: slope(kops, [p["pss_kib"][kind] / 1024 for p in points]) for kind in KINDS},
    }


# --------------------------------------------------------------------------------------------
# The engine alone

ENGINE_BAR = """<!doctype html><meta charset="utf-8"><title>bar</title><body>bar<script>
const report = (kind, data) => fetch('/report', {method: 'POST', body: JSON.stringify({kind, data}),
                                             headers: {'Content-Type': 'application/json'}});
document.addEventListener('visibilitychange', async () => {
  if (document.visibilityState !== 'visible') return report('engine-hidden', {});
  try {
    const stream = await navigator.mediaDevices.getUserMedia({audio: true});
    const live = stream.getAudioTracks().some((t) => t.readyState === 'live');
    stream.getTracks().forEach((t) => t.stop());
    report(live ? 'engine-captured' : 'day-error', {error: 'no live audio track'});
  } catch (e) {
    report('day-error', {error: String(e)});
  }
});
report('engine-ready', {});
</script>"""

ENGINE_KEYS = """<!doctype html><meta charset="utf-8"><title>keys</title><body>keys<script>
const report = (kind, data) => fetch('/report', {method: 'POST', body: JSON.stringify({kind, data}),
                                             headers: {'Content-Type': 'application/json'}});
addEventListener('keyup', (e) => { if (e.key === 'Control') report('engine-key', {}); });
const ready = () => report('engine-ready', {});
if (document.hasFocus()) ready(); else addEventListener('focus', ready, {once: true});
</script>"""


def run_engine(desk: Desk, args, captures: int, presses: int) -> dict[str, Any]:
    """What the bare programs' own processes grew by (KiB) for `captures` captures and
    `presses` key presses, each after a warm-up of a quarter as many."""
    harness = desk.harness
    desk.site.add("/engine/bar", ENGINE_BAR)
    desk.site.add("/engine/keys", ENGINE_KEYS)
    env = {**desk.display.env(), **desk.home.env(), **desk.pulse_env, "NO_AT_BRIDGE": "1"}
    if desk.bus.address:
        env["DBUS_SESSION_BUS_ADDRESS"] = desk.bus.address
    result: dict[str, Any] = {}

    def program(binary: Path, path: str, name: str):
        seq = desk.site.last_seq()
        proc = harness.Process([str(binary), harness.SITE_URL + path.lstrip("/")], env,
                               desk.logs, name)
        desk.stops.append(proc.stop)
        desk.wait(lambda r: r["kind"] == "engine-ready", name, after=seq, alive=proc.alive)
        return proc

    def figures(proc, work: Callable[[int], None], n: int) -> dict[str, Any]:
        work(max(1, n // 4))
        own = lambda: {proc.pid: "ui"}  # noqa: E731
        start = measure(own, args.settle)
        work(n)
        end = measure(own, args.settle)
        proc.stop()
        return {"count": n, "start_kib": start["pss_kib"]["ui"], "end_kib": end["pss_kib"]["ui"],
                "growth_kib": end["pss_kib"]["ui"] - start["pss_kib"]["ui"]}

    if captures:
        bar = program(args.build / "bench" / "dictation_bare_bar", "/engine/bar", "engine-bar")

        def capture(n: int) -> None:
            for _ in range(n):
                seq = desk.site.last_seq()
                os.kill(bar.pid, signal.SIGUSR1)
                desk.wait(lambda r: r["kind"] == "engine-captured", "a bare capture", seq,
                          alive=bar.alive)
                seq = desk.site.last_seq()
                os.kill(bar.pid, signal.SIGUSR2)
                desk.wait(lambda r: r["kind"] == "engine-hidden", "the bare bar to hide", seq,
                          alive=bar.alive)
        result["captures"] = figures(bar, capture, captures)
    if presses:
        keys = program(args.build / "bench" / "shortcut_bare_keydown", "/engine/keys",
                       "engine-keys")

        def press(n: int) -> None:
            for _ in range(n):
                seq = desk.site.last_seq()
                desk.sender.press()
                desk.sender.release()
                desk.wait(lambda r: r["kind"] == "engine-key", "a bare key press", seq,
                          alive=keys.alive)
        result["presses"] = figures(keys, press, presses)
    result["growth_kib"] = sum(part["growth_kib"] for part in result.values())
    log(f"the engine alone: {result}")
    return result


# --------------------------------------------------------------------------------------------
# Results

def table(result: dict[str, Any]) -> str:
    start, end, launched = result["points"][0], result["points"][-1], result["launched"]
    rows = [("process", "launched MiB", "start MiB", "end MiB", "MiB per 1,000 ops",
             "fds start/end", "threads start/end")]
    for kind in KINDS:
        rows.append((
            {"ui": "UI", "web": "web", "network": "network"}[kind] +
            (f" (x{end['processes'][kind]})" if end["processes"][kind] > 1 else ""),
            f"{launched['pss_kib'][kind] / 1024:.1f}", f"{start['pss_kib'][kind] / 1024:.1f}",
            f"{end['pss_kib'][kind] / 1024:.1f}",
            f"{result['growth_mib_per_1000_ops'][kind]:+.3f}",
            f"{start['fds'][kind]}/{end['fds'][kind]}",
            f"{start['threads'][kind]}/{end['threads'][kind]}"))
    lines = ["| " + " | ".join(r) + " |" for r in rows]
    lines.insert(1, "|" + "---|" * len(rows[0]))
    engine = result.get("engine")
    if engine:
        ui = result["growth_mib_per_1000_ops"]["ui"] * result["operations"] / 1000
        lines.append(f"\nUI growth over the day {ui:.2f} MiB; the engine alone for the same "
                     f"captures and presses {engine['growth_kib'] / 1024:.2f} MiB")
    return "\n".join(lines)


def entries(result: dict[str, Any]) -> dict[str, Any]:
    start, end = result["points"][0], result["points"][-1]
    kops = result["operations"] / 1000
    out: dict[str, Any] = {}
    note = (f"{result['operations']:,} operations after the warm-up "
            f"({', '.join(f'{n:,} {op}' for op, n in result['counts'].items())})")
    for kind in KINDS:
        base, ours = start["pss_kib"][kind] / 1024, end["pss_kib"][kind] / 1024
        out[f"day.pss.{kind}"] = {
            "ours": round(ours, 2), "baseline": round(base, 2), "ratio": round(ours / base, 4),
            "unit": "MiB PSS (anon + shmem)",
            # The allowance for the whole day, as a ratio of the start.
            "goal": round(1 + GOAL_MIB_PER_1000 * kops / base, 4),
            "growth_mib_per_1000_ops": round(result["growth_mib_per_1000_ops"][kind], 4),
            "goal_mib_per_1000_ops": GOAL_MIB_PER_1000,
            "processes": end["processes"][kind], "note": note}
    engine = result.get("engine")
    if engine:
        # The day's steady growth, as its slope gives it.
        ours = result["growth_mib_per_1000_ops"]["ui"] * kops
        base = engine["growth_kib"] / 1024
        out["day.ui_vs_engine"] = {
            "ours": round(ours, 3), "baseline": round(base, 3),
            "ratio": round(ours / max(base, 0.01), 4), "goal": 1.0, "unit": "MiB of growth",
            "engine": engine,
            "note": "the UI process's growth over the day against what a bare WebKitGTK bar and "
                    "page grew by for the same captures and key presses"}
    for figure in ("fds", "threads"):
        base, ours = sum(start[figure].values()), sum(end[figure].values())
        out[f"day.{figure}"] = {
            "ours": ours, "baseline": base, "ratio": round(ours / base, 4), "goal": 1.0,
            "unit": "open descriptors" if figure == "fds" else "threads",
            "by_process_start": start[figure], "by_process_end": end[figure], "note": note}
    return out


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--shell", required=True, type=Path)
    parser.add_argument("--sender", required=True, type=Path)
    parser.add_argument("--out", type=Path, help="the summary's part (day.json)")
    parser.add_argument("--detail", type=Path, help="every measured point, as JSON")
    parser.add_argument("--scale", type=float, default=0.25, help="the share of a day to run")
    parser.add_argument("--slices", type=int, default=8)
    parser.add_argument("--warmup", type=int, default=2, help="unmeasured slices first")
    parser.add_argument("--settle", type=float, default=5,
                        help="seconds of samples whose median is a figure, once settled")
    parser.add_argument("--ops", default=",".join(DAY), help="the operations to run")
    parser.add_argument("--each", action="store_true", help="every operation alone, in turn")
    parser.add_argument("--no-engine", action="store_true",
                        help="leave out the bare programs' share")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="more environment for the shell")
    parser.add_argument("--heaptrack", type=Path,
                        help="profile the UI process's heap from after its start into this file")
    args = parser.parse_args()
    for tool in ("pulseaudio", "pactl"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed (make deps)")

    os.environ["TESSAMO_BUILD_DIR"] = str(args.build.resolve())
    sys.path.insert(0, str(ROOT / "tests" / "e2e"))
    import harness  # noqa: PLC0415 - needs the environment above

    chosen = [op for op in args.ops.split(",") if op]
    unknown = set(chosen) - set(DAY)
    if unknown:
        raise SystemExit(f"unknown operations: {sorted(unknown)}; known: {list(DAY)}")
    day_counts = {op: round(DAY[op] * args.scale) for op in chosen}

    def on_desk(work: Callable[[Desk], Any]) -> Any:
        folder = Path(tempfile.mkdtemp(prefix="tessamo-bench-day-"))
        desk = Desk(harness, folder, args.sender)
        try:
            return work(desk)
        finally:
            desk.close()
            shutil.rmtree(folder, ignore_errors=True)

    detail: dict[str, Any] = {}
    if args.each:
        for op in chosen:
            detail[op] = on_desk(lambda desk, op=op: run_day(desk, args, {op: day_counts[op]}, op))
        for op, result in detail.items():
            print(f"\n{op} alone\n{table(result)}")
    else:
        def whole_day(desk: Desk) -> dict[str, Any]:
            result = run_day(desk, args, day_counts, "day")
            counts = result["counts"]
            if not args.no_engine:
                result["engine"] = run_engine(
                    desk, args, counts.get("captures", 0),
                    counts.get("presses", 0) + counts.get("captures", 0))
            return result
        detail["day"] = on_desk(whole_day)
        print(table(detail["day"]))
        if args.out:
            args.out.parent.mkdir(parents=True, exist_ok=True)
            args.out.write_text(json.dumps(entries(detail["day"]), indent=2) + "\n")
    if args.detail:
        args.detail.parent.mkdir(parents=True, exist_ok=True)
        args.detail.write_text(json.dumps(detail, indent=1) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
