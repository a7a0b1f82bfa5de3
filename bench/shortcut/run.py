#!/usr/bin/env python3
"""Latency of the quick dictation shortcut against a key press into a bare WebKitGTK page.

Everything runs in one go on one private desktop: Xvfb on a free display (-nolisten tcp),
openbox, a session bus, and this script's own HTTP server on 127.0.0.1:18431 (the address the
local shell build has built in). One long-lived helper (key_sender) sends Ctrl+Shift+Space
through XTest and reads CLOCK_MONOTONIC just before the Space press goes to the server.

  ours      the shell: its global shortcut shows the quick window and sends "quick:toggle";
            the main page's listener (any target) POSTs /hit at once
  baseline  the bare program: its page has the keyboard focus and its keydown listener for
            Ctrl+Shift+Space POSTs /hit at once

  latency = arrival of the POST at the server (time.monotonic_ns, CLOCK_MONOTONIC)
            - the sender's CLOCK_MONOTONIC just before the press

The reporting path (XHR from the page through the network process to this server) is the same
for both, so the difference is how the key reaches the page. Between presses the keys are let
go; in the shell the quick window is hidden again (hide_quick, from the quick page), so every
press shows it as a user's does. The programs run in alternating blocks (a fresh start for each
block, its first presses unmeasured) so that slow moments of the machine fall on both alike.
Median and p99 (nearest rank) go to <build>/bench/parts/shortcut.json; --detail writes every
sample (the unmeasured ones too), with the page's own receipt time (its wall clock against the
sender's CLOCK_REALTIME; the engine rounds its clock to about a millisecond, so this split is
rough) to tell the key's way into the page from the report's way out. --shown adds the shell
with the quick window left shown, which leaves out mapping the window; --extra measures another
build of the shell alongside (a candidate fix); --cpus and --busy make a small, loaded machine,
where the differences show most.

Python standard library only.
"""

from __future__ import annotations

import argparse
import http.server
import json
import math
import os
import random
import shutil
import signal
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from desktop import Desktop  # noqa: E402  (bench/desktop.py)

HOST = "127.0.0.1"
PORT = 18431
SITE = f"http://{HOST}:{PORT}/"
SCREEN = "1920x1080x24"

GOAL_RATIO = 1.5
GOAL_P99_MS = 50.0


def log(message: str) -> None:
    print(f"[shortcut] {message}", file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# The site

# One script for the three pages; `MODE` says which it is. The hit is reported straight from the
# listener, before anything else runs.
PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>%(title)s</title>
<style>body { margin: 0; padding: 16px; font: 14px sans-serif; }</style>
</head>
<body>
<p>%(title)s</p>
<script>
(function () {
  "use strict";
  var MODE = "%(mode)s";
  function post(path, data) {
    var x = new XMLHttpRequest();
    x.open("POST", path, true);
    x.setRequestHeader("Content-Type", "application/json");
    x.send(JSON.stringify(data));
  }
  function now() { return performance.timeOrigin + performance.now(); }
  function shell(then) {
    var start = Date.now();
    (function check() {
      if (window.__shell__) return then(window.__shell__);
      if (Date.now() - start > 60000) return post("/failed", {page: MODE, why: "no __shell__"});
      setTimeout(check, 10);
    })();
  }
  function ready() { post("/ready", {page: MODE, focused: document.hasFocus()}); }

  if (MODE === "bare") {
    window.addEventListener("keydown", function (e) {
      if (e.code === "Space" && e.ctrlKey && e.shiftKey && !e.altKey && !e.metaKey && !e.repeat)
        post("/hit", {page: MODE, at: now()});
    }, true);
    window.addEventListener("focus", ready);
    ready();
  } else if (MODE === "main") {
    shell(function (s) {
      s.listen("quick:toggle", function () { post("/hit", {page: MODE, at: now()}); })
        .then(ready, function (e) { post("/failed", {page: MODE, why: String(e)}); });
    });
  } else {
    // The quick page runs the runner's commands, fetched by long polling.
    shell(function (s) {
      function next() {
        var x = new XMLHttpRequest();
        x.open("GET", "/command", true);
        x.onload = function () {
          if (x.status !== 200) return next();
          var command = JSON.parse(x.responseText);
          s.invoke(command.invoke, {}).then(function () {
            post("/done", {n: command.n, ok: true});
          }, function (e) {
            post("/done", {n: command.n, ok: false, why: String(e)});
          });
          next();
        };
        x.onerror = function () { setTimeout(next, 200); };
        x.send();
      }
      next();
      ready();
    });
  }
})();
</script>
</body>
</html>
"""

PAGES = {"/": ("main", "Main"), "/quick": ("quick", "Quick"), "/bare": ("bare", "Bare")}


@dataclass
class Hit:
    at_ns: int  # time.monotonic_ns() on arrival
    path: str
    body: Any


class Site:
    """The bench's HTTP server on threads; one program runs at a time, so each block starts a
    fresh list of what arrived."""

    def __init__(self) -> None:
        self._cond = threading.Condition()
        self._hits: list[Hit] = []
        self._commands: list[dict[str, Any]] = []
        self._generation = 0  # one for each block: a poll left over from a stopped program
        self._closing = False
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args: Any) -> None:
                pass

            def _send(self, status: int, body: bytes = b"", kind: str = "text/plain") -> None:
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self) -> None:  # noqa: N802 - the library's name
                path = urllib.parse.urlsplit(self.path).path
                if path in PAGES:
                    mode, title = PAGES[path]
                    page = PAGE % {"mode": mode, "title": title}
                    self._send(200, page.encode(), "text/html; charset=utf-8")
                elif path == "/command":
                    command = site._next_command(20)
                    if command is None:
                        self._send(204)
                    else:
                        self._send(200, json.dumps(command).encode(), "application/json")
                else:
                    self._send(404, b"not here\n")

            def do_POST(self) -> None:  # noqa: N802
                at = time.monotonic_ns()
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                try:
                    body = json.loads(raw or b"null")
                except ValueError:
                    body = None
                site._note(Hit(at, urllib.parse.urlsplit(self.path).path, body))
                self._send(204)

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request: Any, client_address: Any) -> None:
                # A stopped program hangs up in the middle of a poll; that is no fault.
                if not isinstance(sys.exc_info()[1], ConnectionError):
                    super().handle_error(request, client_address)

        self._server = self._bind(Server, Handler)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    @staticmethod
    def _bind(server_type: Callable[..., Any], handler: type) -> Any:
        # The port is fixed by the shell build; another run on this machine may hold it a while.
        deadline = time.monotonic() + 300
        while True:
            try:
                return server_type((HOST, PORT), handler)
            except OSError as e:
                if time.monotonic() > deadline:
                    raise SystemExit(f"cannot listen on {HOST}:{PORT}: {e}")
                log(f"{HOST}:{PORT} is busy ({e.strerror}); waiting")
                time.sleep(2)

    def _note(self, hit: Hit) -> None:
        with self._cond:
            self._hits.append(hit)
            self._cond.notify_all()

    def _next_command(self, timeout: float) -> dict[str, Any] | None:
        deadline = time.monotonic() + timeout
        with self._cond:
            generation = self._generation
            # A poll of a program that has been stopped takes nothing meant for the next one.
            while not self._commands and not self._closing and generation == self._generation:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(left)
            if generation != self._generation or not self._commands:
                return None
            return self._commands.pop(0)

    def reset(self) -> None:
        with self._cond:
            self._hits = []
            self._commands = []
            self._generation += 1
            self._cond.notify_all()

    def command(self, invoke: str, n: int) -> None:
        with self._cond:
            self._commands.append({"invoke": invoke, "n": n})
            self._cond.notify_all()

    def count(self, path: str) -> int:
        with self._cond:
            return sum(1 for h in self._hits if h.path == path)

    def wait_for(self, match: Callable[[Hit], bool], timeout: float, after: int = 0,
                 alive: Callable[[], bool] = lambda: True) -> Hit | None:
        """The first hit from index `after` on that matches; None at the deadline or once the
        program has gone."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for hit in self._hits[after:]:
                    if match(hit):
                        return hit
                left = deadline - time.monotonic()
                if left <= 0 or not alive():
                    return None
                self._cond.wait(min(left, 0.2))

    def mark(self) -> int:
        with self._cond:
            return len(self._hits)

    def since(self, after: int) -> list[Hit]:
        with self._cond:
            return list(self._hits[after:])

    def close(self) -> None:
        with self._cond:
            self._closing = True
            self._cond.notify_all()
        self._server.shutdown()
        self._server.server_close()


# ---------------------------------------------------------------------------------------------
# Processes

def session_members(sid: int) -> set[int]:
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            text = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        fields = text[text.rfind(")") + 2:].split()
        if fields[0] not in ("Z", "X") and int(fields[3]) == sid:
            found.add(int(entry))
    return found


def stop_session(proc: subprocess.Popen[bytes]) -> None:
    """End a program started in a session of its own and everything in that session (its web
    and network processes), and wait until all of it is gone."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        members = session_members(proc.pid)
        for pid in members:
            try:
                os.kill(pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if proc.poll() is not None and not session_members(proc.pid):
                return
            time.sleep(0.05)
    proc.wait(timeout=5)


class Sender:
    """The key_sender helper: one X connection for the whole run."""

    def __init__(self, binary: str, env: dict[str, str]) -> None:
        self._proc = subprocess.Popen([binary], env=env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True, bufsize=1)
        self._expect("ready")

    def _line(self) -> str:
        assert self._proc.stdout is not None
        line = self._proc.stdout.readline()
        if not line:
            raise SystemExit(f"key_sender ended (status {self._proc.wait()})")
        return line.strip()

    def _expect(self, word: str) -> list[str]:
        words = self._line().split()
        if not words or words[0] != word:
            raise SystemExit(f"key_sender answered {' '.join(words)!r}, not {word!r}")
        return words[1:]

    def _say(self, command: str) -> None:
        assert self._proc.stdin is not None
        self._proc.stdin.write(command + "\n")
        self._proc.stdin.flush()

    def press(self) -> tuple[int, int]:
        """(CLOCK_MONOTONIC ns, CLOCK_REALTIME ns) just before Space went down."""
        self._say("press")
        mono, real = self._expect("pressed")
        return int(mono), int(real)

    def release(self) -> None:
        self._say("release")
        self._expect("released")

    def close(self) -> None:
        if self._proc.stdin:
            self._proc.stdin.close()
        try:
            self._proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self._proc.kill()
            self._proc.wait()
        if self._proc.stdout:
            self._proc.stdout.close()


# ---------------------------------------------------------------------------------------------
# Measuring

@dataclass
class Program:
    name: str
    argv: list[str]
    shell: bool  # the shell (quick window, hide between presses) or the bare page
    hide_between: bool = True
    latency_ms: list[float] = field(default_factory=list)
    to_page_ms: list[float] = field(default_factory=list)
    samples: list[dict[str, Any]] = field(default_factory=list)


def wait_ready(site: Site, program: Program, proc: subprocess.Popen[bytes],
               output: Callable[[], str]) -> None:
    pages = ["main", "quick"] if program.shell else ["bare"]
    for page in pages:
        hit = site.wait_for(lambda h, page=page: h.path in ("/ready", "/failed") and
                            isinstance(h.body, dict) and h.body.get("page") == page,
                            60, alive=lambda: proc.poll() is None)
        if hit is None or hit.path == "/failed":
            why = hit.body.get("why") if hit else "no report"
            raise SystemExit(f"{program.name}: page {page} is not ready ({why}; exit status "
                             f"{proc.poll()}); its output:\n{output()}")


def focus_bare(site: Site, proc: subprocess.Popen[bytes], env: dict[str, str]) -> None:
    """Give the bare program's window the keyboard focus and wait for its page to say so."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if site.wait_for(lambda h: h.path == "/ready" and isinstance(h.body, dict)
                         and h.body.get("page") == "bare" and h.body.get("focused") is True,
                         0.5, alive=lambda: proc.poll() is None):
            return
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                               env=env, capture_output=True, text=True)
        for window in found.stdout.split():
            subprocess.run(["xdotool", "windowactivate", "--sync", window], env=env,
                           capture_output=True, timeout=10)
    raise SystemExit("the bare program's page never had the keyboard focus")


def run_block(program: Program, desktop: Desktop, site: Site, sender: Sender, work: Path,
              block: int, presses: int, warmup: int) -> None:
    home = work / f"home-{program.name}"
    for sub in ("config", "cache", "data", "state"):
        (home / sub).mkdir(parents=True, exist_ok=True)
    env = dict(desktop.env, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
               XDG_CACHE_HOME=str(home / "cache"), XDG_DATA_HOME=str(home / "data"),
               XDG_STATE_HOME=str(home / "state"))
    output_path = work / f"{program.name}-{block}.log"
    site.reset()
    with open(output_path, "wb") as output:
        proc = subprocess.Popen(program.argv, env=env, stdin=subprocess.DEVNULL, stdout=output,
                                stderr=subprocess.STDOUT, start_new_session=True)

        def tail() -> str:
            output.flush()
            return output_path.read_text(errors="replace")[-3000:]
        try:
            wait_ready(site, program, proc, tail)
            if not program.shell:
                focus_bare(site, proc, desktop.env)
            for i in range(warmup + presses):
                measure_press(program, site, sender, proc, tail, block, i, i >= warmup)
        finally:
            stop_session(proc)
    output_path.unlink(missing_ok=True)


def measure_press(program: Program, site: Site, sender: Sender, proc: subprocess.Popen[bytes],
                  tail: Callable[[], str], block: int, index: int, counted: bool) -> None:
    before = site.mark()
    mono_ns, real_ns = sender.press()
    hit = site.wait_for(lambda h: h.path == "/hit", 10, after=before,
                        alive=lambda: proc.poll() is None)
    sender.release()
    if hit is None:
        hint = " (is the shortcut registered? another client may hold it)" if program.shell else ""
        raise SystemExit(f"{program.name}: press {index} of block {block} never reached the "
                         f"page{hint} (exit status {proc.poll()}); its output:\n{tail()}")
    latency = (hit.at_ns - mono_ns) / 1e6
    page_at = hit.body.get("at") if isinstance(hit.body, dict) else None
    to_page = page_at - real_ns / 1e6 if isinstance(page_at, (int, float)) else None
    if program.shell and program.hide_between:
        mark = site.mark()
        site.command("hide_quick", index)
        done = site.wait_for(lambda h: h.path == "/done" and isinstance(h.body, dict)
                             and h.body.get("n") == index, 10, after=mark,
                             alive=lambda: proc.poll() is None)
        if done is None or not done.body.get("ok"):
            why = done.body.get("why") if done else "no answer"
            raise SystemExit(f"{program.name}: hide_quick failed ({why}); its output:\n{tail()}")
    # Let the window manager and the programs settle (unmap, key releases) before the next one.
    time.sleep(random.uniform(0.08, 0.16))
    extra = sum(1 for h in site.since(before) if h.path == "/hit") - 1
    if extra:
        raise SystemExit(f"{program.name}: press {index} of block {block} reached the page "
                         f"{extra + 1} times")
    if counted:
        program.latency_ms.append(latency)
        if to_page is not None:
            program.to_page_ms.append(to_page)
    program.samples.append({"block": block, "press": index, "counted": counted,
                            "latency_ms": round(latency, 3),
                            "to_page_ms": None if to_page is None else round(to_page, 3)})


def percentile(values: list[float], p: float) -> float:
    """Nearest rank: the smallest value with at least p percent of the values at or below it."""
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100 * len(ordered)) - 1)]


def entry(ours: float, baseline: float, **extra: Any) -> dict[str, Any]:
    return {"ours": round(ours, 3), "baseline": round(baseline, 3),
            "ratio": round(ours / baseline, 4) if baseline else None, "unit": "ms", **extra}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shell", required=True, help="the shell built with the bench's address")
    parser.add_argument("--bare", required=True, help="the bare keydown program")
    parser.add_argument("--sender", required=True, help="the key_sender helper")
    parser.add_argument("--out", required=True, help="the results file (bench/parts/shortcut.json)")
    parser.add_argument("--detail", help="also write every sample here")
    parser.add_argument("--presses", type=int,
                        default=int(os.environ.get("TESSAMO_SHORTCUT_PRESSES", 200)),
                        help="measured presses for each program")
    parser.add_argument("--blocks", type=int, default=10,
                        help="blocks for each program, alternating between the programs")
    parser.add_argument("--warmup", type=int, default=3,
                        help="unmeasured presses at the start of each block")
    parser.add_argument("--shown", action="store_true",
                        help="also measure the shell with the quick window left shown between "
                             "presses (the event's way alone, without mapping the window)")
    parser.add_argument("--extra", action="append", default=[], metavar="NAME=BINARY",
                        help="another build of the shell to measure alongside (a candidate fix)")
    parser.add_argument("--cpus", help="run everything on these CPUs only (e.g. 4,5), as on a "
                        "small machine")
    parser.add_argument("--busy", type=int, default=0,
                        help="this many busy loops on the same CPUs meanwhile, as a parallel "
                             "build makes them (with --cpus: a loaded small machine)")
    args = parser.parse_args()

    for tool in ("Xvfb", "openbox", "xprop", "xdotool"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed (apt-get install xvfb openbox x11-utils xdotool)")
    shell = str(Path(args.shell).resolve())
    programs = [Program("ours", [shell], shell=True),
                Program("baseline", [str(Path(args.bare).resolve()), SITE + "bare"], shell=False)]
    if args.shown:
        programs.append(Program("ours_shown", [shell], shell=True, hide_between=False))
    for extra in args.extra:
        name, _, binary = extra.partition("=")
        if not name or not binary or name in ("ours", "baseline", "ours_shown"):
            raise SystemExit(f"--extra wants NAME=BINARY with a new name, not {extra!r}")
        programs.append(Program(name, [str(Path(binary).resolve())], shell=True))
    blocks = max(1, args.blocks)
    sizes = [args.presses // blocks + (1 if b < args.presses % blocks else 0)
             for b in range(blocks)]

    if args.cpus:
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
    load_before = os.getloadavg()
    work = Path(tempfile.mkdtemp(prefix="tessamo-shortcut-"))
    desktop = Desktop(work, log, SCREEN, {"NO_AT_BRIDGE": "1"})
    site = Site()
    sender: Sender | None = None
    busy: list[subprocess.Popen[bytes]] = []
    try:
        # Each loop ends by itself within the test's time limit should this script die.
        for _ in range(args.busy):
            busy.append(subprocess.Popen(
                [sys.executable, "-c", "import time\nend = time.monotonic() + 1800\n"
                 "while time.monotonic() < end: pass"], stdin=subprocess.DEVNULL))
        sender = Sender(str(Path(args.sender).resolve()), desktop.env)
        for block, size in enumerate(sizes):
            order = programs[block % len(programs):] + programs[:block % len(programs)]
            for program in order:
                run_block(program, desktop, site, sender, work, block, size, args.warmup)
                recent = program.latency_ms[-size:]
                log(f"block {block + 1}/{blocks} {program.name:<10} median "
                    f"{statistics.median(recent):7.2f} ms  max {max(recent):7.2f} ms")
    finally:
        for loop in busy:
            loop.kill()
            loop.wait()
        if sender:
            sender.close()
        site.close()
        desktop.close()
        shutil.rmtree(work, ignore_errors=True)

    ours = programs[0]
    medians = {p.name: statistics.median(p.latency_ms) for p in programs}
    p99s = {p.name: percentile(p.latency_ms, 99) for p in programs}
    results = {
        "shortcut_latency_median": entry(medians["ours"], medians["baseline"], goal=GOAL_RATIO),
        "shortcut_latency_p99": entry(p99s["ours"], p99s["baseline"], goal=GOAL_RATIO,
                                      goal_ms=GOAL_P99_MS, samples=len(ours.latency_ms)),
    }
    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps(results, indent=2) + "\n")

    print(f"{'program':<12}{'median ms':>11}{'p99 ms':>10}{'min':>9}{'max':>9}"
          f"{'to page ~ms':>13}")
    for p in programs:
        to_page = statistics.median(p.to_page_ms) if p.to_page_ms else float("nan")
        print(f"{p.name:<12}{medians[p.name]:>11.2f}{p99s[p.name]:>10.2f}"
              f"{min(p.latency_ms):>9.2f}{max(p.latency_ms):>9.2f}{to_page:>13.1f}")
    for name, value in results.items():
        print(f"{name:<26}{value['ours']:>9} / {value['baseline']:<9} = {value['ratio']}"
              f" {value['unit']}")
    met = (results["shortcut_latency_median"]["ratio"] <= GOAL_RATIO
           and results["shortcut_latency_p99"]["ratio"] <= GOAL_RATIO
           and p99s["ours"] < GOAL_P99_MS)
    print(f"goals (ratio <= {GOAL_RATIO}, p99 < {GOAL_P99_MS:g} ms): "
          f"{'met' if met else 'MISSED'}")

    if args.detail:
        detail = {
            "presses": args.presses, "blocks": blocks, "warmup": args.warmup,
            "cpus": sorted(os.sched_getaffinity(0)), "busy": args.busy,
            "load_average": {"before": load_before, "after": os.getloadavg()},
            "summary": {p.name: {"median_ms": round(medians[p.name], 3),
                                 "p99_ms": round(p99s[p.name], 3),
                                 "to_page_median_ms": round(statistics.median(p.to_page_ms), 3)
                                 if p.to_page_ms else None} for p in programs},
            "samples": {p.name: p.samples for p in programs},
        }
        Path(args.detail).parent.mkdir(parents=True, exist_ok=True)
        Path(args.detail).write_text(json.dumps(detail, indent=1) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
