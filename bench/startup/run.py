#!/usr/bin/env python3
"""Start-up and memory of the shell against a bare WebKitGTK window and Chromium's app mode.

Everything runs in one go on one private desktop: Xvfb on a free display (-nolisten tcp),
openbox, a session bus, and this script's own HTTP server on 127.0.0.1:18431 (the address the
local shell build has built in), which serves a main page and a /quick page. The main page
reports its first painted frame with a POST; the server notes when it arrives.

  start-up = arrival of that POST - the moment just before the program is spawned
  memory   = PSS of the program's whole process tree (UI, web, network processes and whatever
             else it starts), summed from /proc/<pid>/smaps_rollup once it is steady after load

Programs alternate run by run so that slow moments of the machine fall on all of them alike;
each gets one unmeasured warm-up run first, and a home and XDG folders of its own that are kept
across its runs (warm caches, as on a second launch: a cold Mesa shader cache alone adds about a
second to a WebKit start here), except that Chromium gets a fresh profile on every run.

PSS splits a shared page among all the processes that map it, so another WebKit or Chromium
running elsewhere on the machine lowers the figures: such runs are marked, run again a few
times, and left out of the memory median when enough clean runs remain.

The medians go to <build>/bench/parts/startup.json as ratios against the bare program and
against Chromium. --detail writes every sample, the same-round ratios and each run's timeline
(navigation start, request, first contentful paint, first frame) for finding where the time
goes; --extra NAME=COMMAND measures variants (a scratch build of the shell, say) in the same run.

Python standard library only.
"""

from __future__ import annotations

import argparse
import http.server
import json
import os
import shutil
import signal
import socket
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from desktop import Desktop  # noqa: E402  (bench/desktop.py)

HOST = "127.0.0.1"
PORT = 18431
SITE = f"http://{HOST}:{PORT}/"
SCREEN = "1920x1080x24"
# Set in each measured program's environment, so that its helpers are found even when they leave
# its process tree.
MARKER = "TESSAMO_STARTUP_RUN"


class RunFailed(Exception):
    pass


def log(message: str) -> None:
    print(f"[startup] {message}", file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# The site

# A page in the manner of the hosted application: markup rendered by script at load, some
# layout and text. The double requestAnimationFrame fires once the first frame with the content
# has been produced; rAF does not run while the page is not visible, so the window is on screen.
MAIN_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Reports</title>
<style>
  * { box-sizing: border-box; }
  body { margin: 0; font: 14px/1.45 sans-serif; color: #1d2733; background: #f4f6f8; }
  header { display: flex; align-items: center; gap: 16px; padding: 12px 24px; background: #23435f;
           color: #fff; }
  header h1 { font-size: 18px; margin: 0; flex: 1; }
  header nav a { color: #cfe3f5; margin-left: 14px; text-decoration: none; }
  main { display: grid; grid-template-columns: 260px 1fr; gap: 20px; padding: 20px 24px; }
  aside section, .card { background: #fff; border-radius: 8px; padding: 14px 16px;
                         box-shadow: 0 1px 3px rgba(0,0,0,.12); margin-bottom: 16px; }
  aside h2, .card h2 { font-size: 15px; margin: 0 0 8px; }
  aside ul { list-style: none; margin: 0; padding: 0; }
  aside li { padding: 4px 0; border-bottom: 1px solid #eef1f4; }
  table { width: 100%; border-collapse: collapse; }
  th, td { text-align: left; padding: 6px 8px; border-bottom: 1px solid #e6eaee; }
  th { font-weight: 600; background: #f0f3f6; }
  td.state span { padding: 2px 8px; border-radius: 10px; background: #e3f1e6; color: #1f6b35; }
  td.state span.open { background: #fdf0d8; color: #8a5a00; }
  button { font: inherit; padding: 6px 14px; border-radius: 6px; border: 1px solid #23435f;
           background: #fff; color: #23435f; }
</style>
</head>
<body>
<header><h1>Reports</h1>
  <nav><a href="#">Worklist</a><a href="#">Templates</a><a href="#">Settings</a></nav>
  <button type="button">New report</button></header>
<main>
  <aside>
    <section><h2>Filters</h2><ul id="filters"></ul></section>
    <section><h2>Recent</h2><ul id="recent"></ul></section>
  </aside>
  <div>
    <div class="card"><h2>Today</h2>
      <p>Cases waiting for a report, newest first. Open a case to start dictating; the draft is
         saved as you go and the report is filed when you sign it.</p></div>
    <div class="card"><h2>Worklist</h2>
      <table><thead><tr><th>Case</th><th>Patient</th><th>Specimen</th><th>Received</th>
        <th>State</th></tr></thead><tbody id="rows"></tbody></table></div>
  </div>
</main>
<script>
(function () {
  var specimens = ["Lung, right upper lobe", "Lung, left lower lobe", "Bronchial biopsy",
                   "Pleural fluid", "Lymph node, station 7", "Wedge resection"];
  var rows = [];
  for (var i = 0; i < 60; i++) {
    rows.push("<tr><td>S-24-" + (10400 + i) + "</td><td>Patient " + (i * 37 % 997) +
              "</td><td>" + specimens[i % specimens.length] + "</td><td>2024-05-" +
              (10 + i % 18) + "</td><td class=state><span" + (i % 3 ? "" : " class=open") +
              ">" + (i % 3 ? "filed" : "open") + "</span></td></tr>");
  }
  document.getElementById("rows").innerHTML = rows.join("");
  var items = function (id, words) {
    document.getElementById(id).innerHTML =
      words.map(function (w) { return "<li>" + w + "</li>"; }).join("");
  };
  items("filters", ["Mine", "Unassigned", "Urgent", "Second opinion", "Frozen section"]);
  items("recent", ["S-24-10388", "S-24-10371", "S-24-10366", "S-24-10350"]);

  function report() {
    var nav = performance.getEntriesByType ? performance.getEntriesByType("navigation")[0] : null;
    var fcp = null;
    try {
      var paint = performance.getEntriesByName("first-contentful-paint")[0];
      if (paint) fcp = paint.startTime;
    } catch (e) {}
    var body = JSON.stringify({
      now: performance.now(), origin: performance.timeOrigin,
      request: nav ? nav.requestStart : null, response: nav ? nav.responseStart : null,
      dcl: nav ? nav.domContentLoadedEventStart : null, fcp: fcp
    });
    var x = new XMLHttpRequest();
    x.open("POST", "/paint", true);
    x.setRequestHeader("Content-Type", "application/json");
    x.send(body);
  }
  requestAnimationFrame(function () { requestAnimationFrame(report); });
})();
</script>
</body>
</html>
"""

QUICK_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quick</title>
<style>
  body { margin: 0; font: 14px sans-serif; background: #23435f; color: #fff; }
  form { display: flex; gap: 8px; padding: 18px 14px; }
  input { flex: 1; font: inherit; padding: 8px 10px; border-radius: 6px; border: 0; }
  button { font: inherit; padding: 8px 14px; border-radius: 6px; border: 0; }
</style>
</head>
<body>
<form><input placeholder="Case number or patient"><button type="button">Open</button></form>
</body>
</html>
"""


@dataclass
class Hit:
    at: float  # time.monotonic() on arrival
    method: str
    path: str
    peer_port: int = 0  # the client's port: whose connection it was
    body: Any = None


class Site:
    """The bench's HTTP server on a thread. One program runs at a time, so each run simply
    starts a fresh list of what arrived."""

    def __init__(self) -> None:
        self._lock = threading.Condition()
        self._hits: list[Hit] = []
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args: Any) -> None:
                pass

            def _send(self, status: int, body: bytes, kind: str) -> None:
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self) -> None:  # noqa: N802 - the library's name
                now = time.monotonic()
                path = self.path.split("?", 1)[0]
                site._note(Hit(now, "GET", path, self.client_address[1]))
                if path == "/":
                    self._send(200, MAIN_PAGE.encode(), "text/html; charset=utf-8")
                elif path == "/quick":
                    self._send(200, QUICK_PAGE.encode(), "text/html; charset=utf-8")
                else:
                    self._send(404, b"not here\n", "text/plain")

            def do_POST(self) -> None:  # noqa: N802
                now = time.monotonic()
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                try:
                    body = json.loads(raw or b"null")
                except ValueError:
                    body = None
                site._note(Hit(now, "POST", self.path, self.client_address[1], body))
                self._send(204, b"", "text/plain")

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self._server = self._bind(Server, Handler)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    @staticmethod
    def _bind(server_type: Callable[..., Any], handler: type) -> Any:
        # The port is fixed by the shell build; another test run on this machine may hold it for
        # a while (CTest's resource lock only covers this build tree).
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
        with self._lock:
            self._hits.append(hit)
            self._lock.notify_all()

    def begin_run(self) -> None:
        with self._lock:
            self._hits = []

    def hits(self) -> list[Hit]:
        with self._lock:
            return list(self._hits)

    def wait_for(self, method: str, path: str, timeout: float, alive: Callable[[], bool],
                 accept: Callable[[Hit], bool] = lambda hit: True) -> Hit | None:
        deadline = time.monotonic() + timeout
        rejected: set[int] = set()
        with self._lock:
            while True:
                for n, hit in enumerate(self._hits):
                    if hit.method == method and hit.path == path and n not in rejected:
                        if accept(hit):
                            return hit
                        rejected.add(n)
                left = deadline - time.monotonic()
                if left <= 0 or not alive():
                    return None
                self._lock.wait(min(left, 0.2))

    def close(self) -> None:
        self._server.shutdown()
        self._server.server_close()


# ---------------------------------------------------------------------------------------------
# Processes and their memory

def proc_stat(pid: int) -> tuple[int, int, int] | None:
    """(ppid, process group, session) of a live process."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    # The command name is in parentheses and may itself hold spaces or parentheses.
    fields = text[text.rfind(")") + 2:].split()
    return int(fields[1]), int(fields[2]), int(fields[3])


def client_socket_inode(peer_port: int) -> int | None:
    """The inode of the client end of a connection from `peer_port` to the bench's site."""
    wanted_local = f"{peer_port:04X}"
    wanted_remote = f"{PORT:04X}"
    try:
        lines = Path("/proc/net/tcp").read_text().splitlines()[1:]
    except OSError:
        return None
    for line in lines:
        fields = line.split()
        if len(fields) > 9 and fields[1].endswith(":" + wanted_local) \
                and fields[2].endswith(":" + wanted_remote):
            return int(fields[9])
    return None


def socket_owners(inode: int, pids: set[int]) -> bool:
    target = f"socket:[{inode}]"
    for pid in pids:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    if os.readlink(f"/proc/{pid}/fd/{fd}") == target:
                        return True
                except OSError:
                    continue
        except OSError:
            continue
    return False


def foreign(hit: Hit, root: int, marker: bytes) -> bool:
    """True when the request is known to come from outside the measured program (another shell
    on this machine loading the same fixed address); unknown counts as ours."""
    inode = client_socket_inode(hit.peer_port)
    if not inode:
        return False
    return not socket_owners(inode, process_tree(root, marker))


def carries(pid: int, marker: bytes) -> bool:
    try:
        return marker in Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    except OSError:
        return False


def process_tree(root: int, marker: bytes | None = None) -> set[int]:
    """The root and all its descendants by parent links; also whatever runs in the root's
    session, and whatever carries the run's marker variable in its environment: helpers that
    leave both their parent and the session (Chromium's crash handlers fork twice and start a
    session of their own) still inherit the environment."""
    table: dict[int, tuple[int, int, int]] = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = proc_stat(int(entry))
            if stat:
                table[int(entry)] = stat
    tree = {root} if root in table else set()
    if tree:
        session = table[root][2]
        tree.update(pid for pid, (_, _, sid) in table.items() if sid == session and session > 1)
    if marker:
        tree.update(pid for pid in table if pid not in tree and carries(pid, marker))
    grown = True
    while grown:
        grown = False
        for pid, (ppid, _, _) in table.items():
            if ppid in tree and pid not in tree:
                tree.add(pid)
                grown = True
    return tree


def rollup_kib(pid: int) -> dict[str, int] | None:
    """Rss, Pss and Private (clean + dirty) of a process in KiB."""
    try:
        lines = Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()
    except OSError:
        return None
    values = {"Rss": 0, "Pss": 0, "Private": 0}
    for line in lines:
        key, _, rest = line.partition(":")
        if key in ("Rss", "Pss"):
            values[key] = int(rest.split()[0])
        elif key in ("Private_Clean", "Private_Dirty"):
            values["Private"] += int(rest.split()[0])
    return values


def command_name(pid: int) -> str:
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


@dataclass
class Memory:
    pss: int = 0  # KiB, the figure that counts
    rss: int = 0  # KiB, not lowered by other processes sharing the pages, but counts them twice
    private: int = 0
    pss_by_name: dict[str, int] = field(default_factory=dict)


def tree_memory(root: int, marker: bytes) -> Memory:
    memory = Memory()
    for pid in process_tree(root, marker):
        values = rollup_kib(pid)
        if values is None:
            continue
        memory.pss += values["Pss"]
        memory.rss += values["Rss"]
        memory.private += values["Private"]
        name = command_name(pid)
        memory.pss_by_name[name] = memory.pss_by_name.get(name, 0) + values["Pss"]
    return memory


# Files that the measured programs map by the hundred megabytes. PSS splits a shared page among
# all processes that map it, so a browser engine running elsewhere on the machine (another test
# run, a developer's browser) lowers the figure of the tree under measurement.
ENGINE_FILES = ("libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "/usr/lib/chromium/")


def mapped_engine_files(pid: int) -> set[str]:
    try:
        maps = Path(f"/proc/{pid}/maps").read_text()
    except OSError:
        return set()
    return {name for name in ENGINE_FILES if name in maps}


def tree_engine_files(tree: set[int]) -> set[str]:
    return set().union(*(mapped_engine_files(pid) for pid in tree)) if tree else set()


def outsiders(tree: set[int], wanted: set[str]) -> list[str]:
    """Processes outside the tree that map any of the wanted engine files: "pid name" each."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in tree and mapped_engine_files(int(entry)) & wanted:
            found.append(f"{entry} {command_name(int(entry))}")
    return found


def steady_memory(root: int, marker: bytes, settle: float, limit: float) -> tuple[Memory, bool]:
    """Sample the tree's PSS until it has been steady for a second (within 1% or 256 KiB),
    at least `settle` seconds after the call; `limit` ends the wait with the last sample."""
    start = time.monotonic()
    samples: list[Memory] = []
    while True:
        samples.append(tree_memory(root, marker))
        recent = [s.pss for s in samples[-5:]]
        elapsed = time.monotonic() - start
        if elapsed >= settle and len(recent) == 5:
            if max(recent) - min(recent) <= max(256, 0.01 * max(recent)):
                return samples[-1], True
        if elapsed >= limit:
            return samples[-1], False
        time.sleep(0.25)


def stop_tree(proc: subprocess.Popen[bytes], marker: bytes) -> None:
    """End the program, its process group and every process of its tree, and wait until all of
    them are gone so that the next run starts on a quiet machine."""
    members = process_tree(proc.pid, marker) - {proc.pid}
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass
        for pid in members:
            try:
                os.kill(pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            members = {pid for pid in members if alive(pid)}
            if proc.poll() is not None and not members:
                return
            time.sleep(0.05)
    proc.wait(timeout=5)


def alive(pid: int) -> bool:
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return text[text.rfind(")") + 2:].split()[0] not in ("Z", "X")


# ---------------------------------------------------------------------------------------------
# The desktop

# ---------------------------------------------------------------------------------------------
# The programs

@dataclass
class Program:
    name: str
    argv: Callable[[Path], list[str]]  # given the program's home folder
    runs: list[dict[str, Any]] = field(default_factory=list)
    engine_files: set[str] = field(default_factory=set)  # what its processes map, seen at warm-up


def chromium_argv(chromium: str, home: Path) -> list[str]:
    argv = [chromium, f"--app={SITE}", f"--user-data-dir={home / 'chromium-profile'}",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-gpu",
            # The same inner size as the other two windows, so that all paint the same area.
            "--window-size=1400,950"]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")  # Chromium refuses to run its sandbox as root
    return argv


def find_chromium() -> str | None:
    found = shutil.which("chromium")
    if found:
        return found
    if os.geteuid() == 0 and shutil.which("apt-get"):
        log("chromium is missing; installing it with apt-get")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        if subprocess.run(["apt-get", "install", "-y", "-q", "chromium"], env=env).returncode:
            subprocess.run(["apt-get", "update", "-q"], env=env)
            subprocess.run(["apt-get", "install", "-y", "-q", "chromium"], env=env)
    return shutil.which("chromium")


def program_home(work: Path, program: Program) -> Path:
    """The program's own home and XDG folders, kept across its runs as a user's are across
    launches: caches that a second launch finds warm (Mesa's shader cache, font and icon caches)
    are warm here too, after the warm-up run."""
    home = work / f"home-{program.name}"
    for sub in ("config", "cache", "data", "state"):
        (home / sub).mkdir(parents=True, exist_ok=True)
    return home


def run_once(program: Program, desktop: Desktop, site: Site, work: Path, index: str,
             settle: float) -> dict[str, Any]:
    home = program_home(work, program)
    run_id = f"{program.name}-{index}-{time.monotonic_ns()}"
    marker = f"{MARKER}={run_id}".encode()
    env = dict(desktop.env, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
               XDG_CACHE_HOME=str(home / "cache"), XDG_DATA_HOME=str(home / "data"),
               XDG_STATE_HOME=str(home / "state"))
    env[MARKER] = run_id
    # Chromium gets a fresh profile on every run.
    shutil.rmtree(home / "chromium-profile", ignore_errors=True)
    argv = program.argv(home)
    output_path = work / f"{program.name}-{index}.log"
    output = open(output_path, "wb")
    site.begin_run()
    started = time.monotonic()
    started_epoch_ms = time.time() * 1000
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=output,
                            stderr=subprocess.STDOUT, start_new_session=True)
    try:
        paint = site.wait_for("POST", "/paint", 90, lambda: proc.poll() is None,
                              lambda hit: not foreign(hit, proc.pid, marker))
        if paint is None:
            output.flush()
            tail = output_path.read_text(errors="replace")[-3000:]
            raise RunFailed(f"{program.name} never reported its first paint "
                             f"(exit status {proc.poll()}); its output:\n{tail}")
        startup = (paint.at - started) * 1000
        if settle < 0:  # start-up only
            memory, steady = Memory(), True
        else:
            memory, steady = steady_memory(proc.pid, marker, settle, settle + 20)
        tree = process_tree(proc.pid, marker)
        engine_files = tree_engine_files(tree)
        shared_with = outsiders(tree, engine_files)
    finally:
        stop_tree(proc, marker)
        output.close()

    # The run's timeline, all in ms after the spawn.
    timeline: dict[str, float | None] = {"paint_arrived": round(startup, 1)}
    for hit in site.hits():
        key = {"/": "main_requested", "/quick": "quick_requested"}.get(hit.path)
        if hit.method == "GET" and key and key not in timeline:
            timeline[key] = round((hit.at - started) * 1000, 1)
    page = paint.body if isinstance(paint.body, dict) else {}
    origin = page.get("origin")
    if isinstance(origin, (int, float)):
        base = origin - started_epoch_ms  # the page's navigation start, on the wall clock
        timeline["navigation_start"] = round(base, 1)
        for key in ("request", "response", "dcl", "fcp", "now"):
            value = page.get(key)
            if isinstance(value, (int, float)) and value > 0:
                timeline[{"now": "paint_reported"}.get(key, key)] = round(base + value, 1)
    output_path.unlink(missing_ok=True)
    mib = lambda kib: round(kib / 1024, 2)  # noqa: E731
    return {"startup_ms": round(startup, 1), "memory_mib": mib(memory.pss),
            "rss_mib": mib(memory.rss), "private_mib": mib(memory.private),
            "steady": steady, "shared_with": shared_with, "engine_files": sorted(engine_files),
            "timeline": timeline,
            "pss_by_process_mib": {k: mib(v) for k, v in sorted(memory.pss_by_name.items())}}


def wait_for_quiet(engine_files: set[str], timeout: float) -> list[str]:
    """Wait until no process on the machine maps these engine files; what still does then."""
    deadline = time.monotonic() + timeout
    while True:
        found = outsiders(set(), engine_files)
        if not found or time.monotonic() >= deadline:
            return found
        time.sleep(0.5)


def run_once_or_again(program: Program, desktop: Desktop, site: Site, work: Path, index: str,
                      settle: float) -> dict[str, Any]:
    """A run that fails once (a program that died on a loaded machine) is run once more."""
    try:
        return run_once(program, desktop, site, work, index, settle)
    except RunFailed as e:
        log(f"{e}\nrunning it once more")
        return run_once(program, desktop, site, work, index, settle)


def measure(program: Program, desktop: Desktop, site: Site, work: Path, index: str,
            settle: float, retries: int, quiet_wait: float) -> dict[str, Any]:
    """One run, done again (a few times at most) when another engine on the machine shared the
    program's pages while its memory was read."""
    for attempt in range(retries + 1):
        busy = wait_for_quiet(program.engine_files, quiet_wait)
        if busy and attempt == 0:
            log(f"other engine processes are running ({', '.join(busy[:4])}); "
                "their shared pages would lower the PSS figures")
        result = run_once_or_again(program, desktop, site, work, index, settle)
        if not result["shared_with"] or attempt == retries:
            return result
        log(f"{program.name} run {index}: memory shared with "
            f"{', '.join(result['shared_with'][:4])}; running it again")
    raise AssertionError("unreachable")


def median(values: list[float]) -> float:
    return statistics.median(values) if values else float("nan")


def summarise(program: Program) -> dict[str, Any]:
    """Medians of the program's runs. Memory comes from the runs that had the machine's engine
    pages to themselves when there are enough of them (at least half)."""
    clean = [r for r in program.runs if not r["shared_with"]]
    counted = clean if 2 * len(clean) >= len(program.runs) else program.runs
    return {
        "startup_ms": round(median([r["startup_ms"] for r in program.runs]), 1),
        "memory_mib": round(median([r["memory_mib"] for r in counted]), 2),
        "rss_mib": round(median([r["rss_mib"] for r in counted]), 2),
        "private_mib": round(median([r["private_mib"] for r in counted]), 2),
        "startup_min_ms": min(r["startup_ms"] for r in program.runs),
        "startup_max_ms": max(r["startup_ms"] for r in program.runs),
        "memory_runs": len(counted),
        "memory_runs_shared": sum(1 for r in counted if r["shared_with"]),
    }


def paired_ratio(ours: Program, baseline: Program, key: str) -> float:
    """Median over rounds of ours/baseline within the same round: steadier than the ratio of
    medians when the machine's load drifts during the bench."""
    pairs = [a[key] / b[key] for a, b in zip(ours.runs, baseline.runs) if b[key]]
    return round(median(pairs), 4) if pairs else float("nan")


def entry(ours: float, baseline: float, unit: str, digits: int) -> dict[str, Any]:
    return {"ours": round(ours, digits), "baseline": round(baseline, digits),
            "ratio": round(ours / baseline, 4) if baseline else None, "unit": unit}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shell", required=True, help="the shell built with the bench's address")
    parser.add_argument("--bare", required=True, help="the bare_webview program")
    parser.add_argument("--chromium", help="Chromium launcher (default: chromium on PATH)")
    parser.add_argument("--out", required=True, help="the results file (bench/parts/startup.json)")
    parser.add_argument("--detail", help="also write every sample and timeline here")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("TESSAMO_STARTUP_RUNS", 10)))
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds after the first paint before memory counts as steady; "
                             "negative: measure start-up only")
    parser.add_argument("--retries", type=int, default=2,
                        help="runs again when another engine shared the pages (PSS too low)")
    parser.add_argument("--quiet-wait", type=float, default=30,
                        help="seconds to wait for other engine processes to end before a run")
    parser.add_argument("--only", help="comma-separated program names to run (default: all)")
    parser.add_argument("--extra", action="append", default=[], metavar="NAME=COMMAND",
                        help="another program to measure alongside, e.g. a variant of the shell")
    args = parser.parse_args()

    for tool in ("Xvfb", "openbox", "xprop"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed (apt-get install xvfb openbox x11-utils)")
    shell = str(Path(args.shell).resolve())
    bare = str(Path(args.bare).resolve())
    chromium = args.chromium or find_chromium()
    if not chromium:
        raise SystemExit("chromium is needed (apt-get install chromium)")

    programs = [
        Program("ours", lambda home: [shell]),
        Program("bare", lambda home: [bare, SITE]),
        Program("bare_quick", lambda home: [bare, "--quick", SITE + "quick", SITE]),
        Program("chromium", lambda home: chromium_argv(chromium, home)),
    ]
    for extra in args.extra:
        name, _, command = extra.partition("=")
        words = command.split()
        programs.append(Program(name, lambda home, words=words: list(words)))
    if args.only:
        wanted = set(args.only.split(","))
        programs = [p for p in programs if p.name in wanted]

    # A stop request ends the runs through the clean-up below, not around it.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda number, frame: sys.exit(128 + number))
    work = Path(tempfile.mkdtemp(prefix="tessamo-startup-"))
    desktop = Desktop(work, log, SCREEN)
    site = Site()
    try:
        for program in programs:
            log(f"warm-up: {program.name}")
            warm = run_once_or_again(program, desktop, site, work, "warmup", args.settle)
            program.engine_files = set(warm["engine_files"])
        for i in range(args.runs):
            # Rotate the order too, so no program always runs right after the same other one.
            order = programs[i % len(programs):] + programs[:i % len(programs)]
            for program in order:
                result = measure(program, desktop, site, work, str(i), args.settle,
                                 args.retries, args.quiet_wait)
                program.runs.append(result)
                log(f"run {i + 1}/{args.runs} {program.name:<12} {result['startup_ms']:8.1f} ms"
                    f" {result['memory_mib']:8.1f} MiB{'' if result['steady'] else ' (unsteady)'}"
                    f"{' (shared)' if result['shared_with'] else ''}")
    finally:
        site.close()
        desktop.close()
        shutil.rmtree(work, ignore_errors=True)

    summary = {p.name: summarise(p) for p in programs}
    startup = {name: s["startup_ms"] for name, s in summary.items()}
    memory = {name: s["memory_mib"] for name, s in summary.items()}
    results: dict[str, Any] = {}
    if "ours" in summary and "bare" in summary:
        results["startup_vs_bare"] = entry(startup["ours"], startup["bare"], "ms", 1)
        results["memory_vs_bare"] = entry(memory["ours"], memory["bare"], "MiB", 2)
    if "ours" in summary and "chromium" in summary:
        results["startup_vs_chromium"] = entry(startup["ours"], startup["chromium"], "ms", 1)
        results["memory_vs_chromium"] = entry(memory["ours"], memory["chromium"], "MiB", 2)

    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps(results, indent=2) + "\n")

    print(f"{'program':<14}{'start-up ms':>12}{'(min':>8}{'max)':>8}{'PSS MiB':>10}"
          f"{'RSS MiB':>10}{'private':>10}")
    for name, s in summary.items():
        shared = f"  ({s['memory_runs_shared']} of {s['memory_runs']} shared)" \
            if s["memory_runs_shared"] else ""
        print(f"{name:<14}{s['startup_ms']:>12.1f}{s['startup_min_ms']:>8.0f}"
              f"{s['startup_max_ms']:>8.0f}{s['memory_mib']:>10.1f}{s['rss_mib']:>10.1f}"
              f"{s['private_mib']:>10.1f}{shared}")
    if "bare_quick" in summary and "bare" in summary:
        print(f"second related web view (bare_quick - bare): "
              f"{startup['bare_quick'] - startup['bare']:+.1f} ms, "
              f"{memory['bare_quick'] - memory['bare']:+.2f} MiB PSS")
    for name, value in results.items():
        print(f"{name:<22}{value['ours']:>10} / {value['baseline']:<10} = {value['ratio']}"
              f" {value['unit']}")
    by_name = {p.name: p for p in programs}
    paired = {}
    for other in by_name:
        for base in ("bare", "chromium"):
            if other != base and base in by_name:
                paired[f"{other}/{base}"] = {
                    "startup": paired_ratio(by_name[other], by_name[base], "startup_ms"),
                    "memory": paired_ratio(by_name[other], by_name[base], "memory_mib")}
    for name, value in paired.items():
        if name.startswith("ours/"):
            print(f"same-round ratios {name}: start-up {value['startup']}, memory {value['memory']}")

    if args.detail:
        detail = {"runs": args.runs, "summary": summary, "same_round_ratios": paired,
                  "programs": {p.name: p.runs for p in programs}}
        Path(args.detail).parent.mkdir(parents=True, exist_ok=True)
        Path(args.detail).write_text(json.dumps(detail, indent=1) + "\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RunFailed as failure:
        log(str(failure))
        sys.exit(1)
