#!/usr/bin/env python3
"""Dictation latency: from the XTest press of Ctrl+Shift+Space to the quick page holding a live
audio track, against a bare WebKitGTK bar, in the same run.

One private desktop (Xvfb, openbox, a session bus) and a PulseAudio daemon of the run's own
(a null sink and a remap source over its monitor as the default source). Before every press the
shell's `main` is minimised and another program (xmessage) has the focus.

  ours      the shell: its shortcut shows the hidden quick window; the quick page calls
            getUserMedia when it becomes visible and POSTs /hit once its track is live
  baseline  dictation_bare_bar: the same hidden, unfocusable bar with a page that does the same,
            shown by SIGUSR1 sent right after the same press; every permission is allowed

  latency = arrival of /hit (CLOCK_MONOTONIC) - the sender's CLOCK_MONOTONIC just before Space

Between presses the page stops its track and the bar is hidden again (hide_quick in the shell,
SIGUSR2 in the bare program). The programs run in alternating blocks. Median and p99 (nearest
rank) go to --out as `dictation.latency` and `dictation.latency_p99`. The HTTP server, the key
sender and the statistics are the shortcut benchmark's (bench/shortcut/run.py).
"""

from __future__ import annotations

import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from desktop import Desktop, shortcut_benchmark  # noqa: E402  (bench/desktop.py)

shortcut = shortcut_benchmark()

GOAL_RATIO = 1.2

# The page for both programs: on becoming visible it opens the microphone and reports a live
# track at once; the runner's "stop" ends the track and (in the shell) hides the quick window.
PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>%(title)s</title></head>
<body><p>%(title)s</p>
<script>
(function () {
  "use strict";
  var MODE = "%(mode)s";
  var stream = null;
  function post(path, data) {
    var x = new XMLHttpRequest();
    x.open("POST", path, true);
    x.setRequestHeader("Content-Type", "application/json");
    x.send(JSON.stringify(data));
  }
  if (MODE === "main") { post("/ready", {page: MODE}); return; }
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState !== "visible") return post("/hidden", {page: MODE});
    navigator.mediaDevices.getUserMedia({audio: true}).then(function (s) {
      stream = s;
      var track = s.getAudioTracks()[0];
      if (track && track.readyState === "live") post("/hit", {page: MODE});
      else post("/failed", {page: MODE, why: "no live track"});
    }, function (e) { post("/failed", {page: MODE, why: String(e)}); });
  });
  function next() {
    var x = new XMLHttpRequest();
    x.open("GET", "/command", true);
    x.onload = function () {
      if (x.status === 200) {
        var command = JSON.parse(x.responseText);
        if (stream) stream.getTracks().forEach(function (t) { t.stop(); });
        stream = null;
        var done = function (ok, why) { post("/done", {n: command.n, ok: ok, why: why}); };
        if (MODE === "quick" && window.__shell__)
          window.__shell__.invoke("hide_quick", {}).then(function () { done(true); },
                                                         function (e) { done(false, String(e)); });
        else done(true);
      }
      next();
    };
    x.onerror = function () { setTimeout(next, 200); };
    x.send();
  }
  next();
  post("/ready", {page: MODE});
})();
</script></body></html>
"""


def log(message: str) -> None:
    print(f"[dictation] {message}", file=sys.stderr, flush=True)


def start_pulse(work: Path, env: dict[str, str]) -> subprocess.Popen[bytes]:
    socket = work / "runtime" / "pulse" / "native"
    socket.parent.mkdir(parents=True, exist_ok=True)
    (work / "runtime").chmod(0o700)
    script = work / "pulse.pa"
    script.write_text(
        f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
        "load-module module-null-sink sink_name=speaker\n"
        "load-module module-remap-source source_name=mic master=speaker.monitor\n"
        "set-default-sink speaker\nset-default-source mic\n")
    env["XDG_RUNTIME_DIR"] = str(work / "runtime")
    env["PULSE_SERVER"] = f"unix:{socket}"
    proc = subprocess.Popen(["pulseaudio", "-n", "-F", str(script), "--daemonize=no",
                             "--exit-idle-time=-1", "--use-pid-file=no"], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(work / "pulse.log", "wb"), start_new_session=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        info = subprocess.run(["pactl", "info"], env=env, capture_output=True, text=True)
        if "Default Source: mic" in info.stdout:
            return proc
        time.sleep(0.1)
    raise SystemExit("pulseaudio did not start: " + (work / "pulse.log").read_text()[-2000:])


def windows_of(pid: int, env: dict[str, str]) -> list[str]:
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           capture_output=True, text=True)
    return found.stdout.split()


def put_away(shell_pid: int | None, other: str, env: dict[str, str]) -> None:
    """The shell's main minimised (it is its only window shown then), the other program active."""
    if shell_pid is not None:
        deadline = time.monotonic() + 30
        while windows_of(shell_pid, env):
            for w in windows_of(shell_pid, env):
                subprocess.run(["xdotool", "windowminimize", "--sync", w], env=env,
                               capture_output=True, timeout=10)
            if time.monotonic() > deadline:
                raise SystemExit("main could not be minimised")
    subprocess.run(["xdotool", "windowactivate", "--sync", other], env=env, capture_output=True,
                   timeout=10)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--sender", required=True)
    parser.add_argument("--port", type=int, default=shortcut.PORT,
                        help="the port of the site address the shell has built in")
    parser.add_argument("--out", required=True)
    parser.add_argument("--presses", type=int,
                        default=int(os.environ.get("TESSAMO_DICTATION_PRESSES", 50)))
    parser.add_argument("--blocks", type=int, default=5)
    parser.add_argument("--warmup", type=int, default=2)
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool", "xmessage", "pulseaudio", "pactl"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed (make deps)")

    shortcut.PORT = args.port
    site_url = f"http://{shortcut.HOST}:{args.port}/"
    shortcut.PAGE = PAGE
    shortcut.PAGES = {"/": ("main", "Main"), "/quick": ("quick", "Quick"),
                      "/bare": ("bare", "Bare")}
    programs = {"ours": [str(Path(args.shell).resolve())],
                "baseline": [str(Path(args.bare).resolve()), site_url + "bare"]}
    latencies: dict[str, list[float]] = {name: [] for name in programs}
    blocks = max(1, args.blocks)
    sizes = [args.presses // blocks + (1 if b < args.presses % blocks else 0) for b in range(blocks)]

    work = Path(tempfile.mkdtemp(prefix="tessamo-dictation-"))
    desktop = Desktop(work, log, shortcut.SCREEN, {"NO_AT_BRIDGE": "1"})
    env = dict(desktop.env)
    pulse = start_pulse(work, env)
    site = shortcut.Site()
    sender = shortcut.Sender(str(Path(args.sender).resolve()), env)
    other = subprocess.Popen(["xmessage", "-name", "bench-other", "Another program"], env=env,
                             stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        other_window = None
        deadline = time.monotonic() + 30
        while not other_window and time.monotonic() < deadline:
            # xmessage does not say its pid; its instance name is ours.
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname",
                                    "bench-other"], env=env, capture_output=True, text=True)
            other_window = found.stdout.split()[0] if found.stdout.split() else None
            time.sleep(0.05)
        if not other_window:
            raise SystemExit("xmessage never showed")
        for block, size in enumerate(sizes):
            order = list(programs) if block % 2 == 0 else list(reversed(programs))
            for name in order:
                run_block(name, programs[name], env, work, site, sender, other_window, block,
                          size, args.warmup, latencies[name])
                recent = latencies[name][-size:]
                log(f"block {block + 1}/{blocks} {name:<9} median {statistics.median(recent):7.1f}"
                    f" ms  max {max(recent):7.1f} ms")
    finally:
        sender.close()
        site.close()
        shortcut.stop_session(other)
        shortcut.stop_session(pulse)
        desktop.close()
        shutil.rmtree(work, ignore_errors=True)

    ours, base = latencies["ours"], latencies["baseline"]
    results = {
        "dictation.latency": shortcut.entry(statistics.median(ours), statistics.median(base),
                                            goal=GOAL_RATIO, samples=len(ours)),
        "dictation.latency_p99": shortcut.entry(shortcut.percentile(ours, 99),
                                                shortcut.percentile(base, 99), goal=GOAL_RATIO,
                                                samples=len(ours)),
    }
    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(shortcut.json.dumps(results, indent=2) + "\n")
    for key, value in results.items():
        print(f"{key:<24}{value['ours']:>9} / {value['baseline']:<9} = {value['ratio']} ms")
    return 0


def run_block(name: str, argv: list[str], env: dict[str, str], work: Path, site, sender,
              other_window: str, block: int, presses: int, warmup: int,
              latencies: list[float]) -> None:
    home = work / f"home-{name}"
    for sub in ("config", "cache", "data", "state"):
        (home / sub).mkdir(parents=True, exist_ok=True)
    run_env = dict(env, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                   XDG_CACHE_HOME=str(home / "cache"), XDG_DATA_HOME=str(home / "data"),
                   XDG_STATE_HOME=str(home / "state"))
    shell = name == "ours"
    site.reset()
    output_path = work / f"{name}-{block}.log"
    with open(output_path, "wb") as output:
        proc = subprocess.Popen(argv, env=run_env, stdin=subprocess.DEVNULL, stdout=output,
                                stderr=subprocess.STDOUT, start_new_session=True)
        alive = lambda: proc.poll() is None  # noqa: E731

        def fail(why: str) -> None:
            output.flush()
            raise SystemExit(f"{name}: {why} (exit status {proc.poll()}); its output:\n"
                             + output_path.read_text(errors="replace")[-3000:])
        try:
            for page in (["main", "quick"] if shell else ["bare"]):
                if not site.wait_for(lambda h, page=page: h.path == "/ready" and
                                     isinstance(h.body, dict) and h.body.get("page") == page,
                                     60, alive=alive):
                    fail(f"page {page} never ready")
            for i in range(warmup + presses):
                put_away(proc.pid if shell else None, other_window, env)
                before = site.mark()
                mono_ns, _ = sender.press()
                if not shell:
                    proc.send_signal(signal.SIGUSR1)
                hit = site.wait_for(lambda h: h.path in ("/hit", "/failed"), 20, after=before,
                                    alive=alive)
                sender.release()
                if hit is None or hit.path == "/failed":
                    fail(f"press {i} of block {block}: no live track "
                         f"({hit.body if hit else 'no answer'})")
                if i >= warmup:
                    latencies.append((hit.at_ns - mono_ns) / 1e6)
                mark = site.mark()
                site.command("stop", i)
                done = site.wait_for(lambda h: h.path == "/done" and h.body.get("n") == i, 20,
                                     after=mark, alive=alive)
                if done is None or not done.body.get("ok"):
                    fail(f"stopping after press {i} failed ({done.body if done else 'no answer'})")
                if not shell:
                    proc.send_signal(signal.SIGUSR2)
                if not site.wait_for(lambda h: h.path == "/hidden", 20, after=mark, alive=alive):
                    fail(f"the bar never hid after press {i}")
                time.sleep(random.uniform(0.08, 0.16))
        finally:
            shortcut.stop_session(proc)
    output_path.unlink(missing_ok=True)


if __name__ == "__main__":
    sys.exit(main())
