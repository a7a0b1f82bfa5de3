"""Bridge messages built to break the reader, from the site's page and from an off-site frame in
it: each is answered or refused, and the shell goes on (a later call answers, its windows stay).
A frame taken between the site and another origin, decided for each document it shows. And a
frame that floods the bridge with refused 16 MiB messages: the site's own calls stay as fast as
when nothing else happens."""

from __future__ import annotations

import json
import re
import statistics
import threading
import time

import harness
from test_bridge import BridgeTestCase

MIB = 1024 * 1024
FRAME_ADDRESS = harness.LOCALHOST_URL + "bridge/probe.html"

def message_bytes(big: str) -> int:
    """The size of the message that the primitive writes for a call of READ with `big`."""
    text = json.dumps({"cmd": "plugin:path|basename", "args": {"path": "/a/b.txt", "big": big}},
                      separators=(",", ":"), ensure_ascii=False)
    return len(text.encode())


# A command that ignores arguments it does not know, so that a message it is sent answers
# when it is read at all.
READ = "plugin:path|basename"
OVERFLOW = "^message is not valid JSON: number overflow parsing '{}'$"

# JS expression making one call (`invoke` is the page's or the frame's primitive), and the
# pattern of the site page's answer: "ok <value>" or an error's text.
HOSTILE = [
    (f"invoke('{READ}', {{path: '/a/b.txt', n: JSON.rawJSON('1e309')}})",
     OVERFLOW.format("1e309")),
    (f"invoke('{READ}', {{path: '/a/b.txt', n: JSON.rawJSON('-1e309')}})",
     OVERFLOW.format("-1e309")),
    (f"invoke('{READ}', {{path: '/a/b.txt', n: JSON.rawJSON('1E+309')}})",
     OVERFLOW.format(r"1E\+309")),
    (f"invoke('{READ}', {{path: '/a/b.txt', n: JSON.rawJSON('1e99999999999999999999')}})",
     OVERFLOW.format("1e99999999999999999999")),
    (f"invoke('{READ}', {{path: '/a/b.txt', n: JSON.rawJSON('9'.repeat(400))}})",
     OVERFLOW.format("9{400}")),
    (f"invoke('{READ}', {{path: '/a/b.txt', n: JSON.rawJSON('-' + '9'.repeat(400))}})",
     OVERFLOW.format("-9{400}")),
    (f"invoke('{READ}', {{path: '/a/b.txt', n: [1, {{m: JSON.rawJSON('2e400')}}]}})",
     OVERFLOW.format("2e400")),
    (f"invoke('{READ}', {{path: '/a/b.txt', s: JSON.rawJSON('\"\\\\ud800\"')}})",
     r"^message is not valid JSON: parse error at line 1, column \d+: syntax error while "
     r"parsing value - invalid string: surrogate U\+D800\.\.U\+DBFF must be followed by "
     r"U\+DC00\.\.U\+DFFF; last read: '\"\\ud800\"'$"),
    (f"invoke('{READ}', {{path: '/a/b.txt', s: JSON.rawJSON('\"\\\\udc00\"')}})",
     r"^message is not valid JSON: parse error .*surrogate U\+DC00\.\.U\+DFFF must follow "
     r"U\+D800\.\.U\+DBFF"),
    (f"invoke('{READ}', {{path: '/a/b.txt', s: JSON.rawJSON('\"\\\\ud800\\\\u0041\"')}})",
     r"^message is not valid JSON: parse error .*surrogate"),
    (f"invoke('{READ}', {{path: '/a/b.txt', d: JSON.parse('['.repeat(600) + ']'.repeat(600))}})",
     r"^message nests deeper than 512 levels$"),
    (f"invoke('{READ}', {{path: '/a/b.txt', d: JSON.parse('{{\"a\":'.repeat(5000) + '1' + "
     f"'}}'.repeat(5000))}})",
     r"^message nests deeper than 512 levels$"),
    # Too long to hand over at all, and long enough only once written as UTF-8: the answer
    # counts the bytes either way.
    (f"invoke('{READ}', {{path: '/a/b.txt', big: 'x'.repeat({17 * MIB})}})",
     rf"^message is larger than 16 MiB \({message_bytes('x' * (17 * MIB))} bytes\)$"),
    (f"invoke('{READ}', {{path: '/a/b.txt', big: '\u00e9'.repeat({9 * MIB})}})",
     rf"^message is larger than 16 MiB \({message_bytes(chr(0xe9) * (9 * MIB))} bytes\)$"),
    # Read: at the edges, but numbers all the same.
    (f"invoke('{READ}', {{path: '/a/b.txt', n: JSON.rawJSON('1.7976931348623157e308')}})",
     "^ok b.txt$"),
    (f"invoke('{READ}', {{path: '/a/b.txt', n: JSON.rawJSON('9'.repeat(300))}})", "^ok b.txt$"),
    (f"invoke('{READ}', {{path: '/a/b.txt', n: JSON.rawJSON('1e-400')}})", "^ok b.txt$"),
    (f"invoke('{READ}', {{path: '/a/b.txt', n: JSON.rawJSON('18446744073709551616')}})",
     "^ok b.txt$"),
    (f"invoke('{READ}', {{path: '/a/b.txt', s: JSON.rawJSON('\"\\\\ud83d\\\\ude00\"')}})",
     "^ok b.txt$"),
    ("invoke('plugin:window|monitor_from_point', "
     "{x: JSON.rawJSON('1e308'), y: JSON.rawJSON('-1e308')})", "^ok null$"),
    ("invoke('plugin:app|register_listener', "
     "{event: 'e', handler: JSON.rawJSON('18446744073709551616')})",
     r'"handler" is not a non-negative integer$'),
    ("invoke('plugin:event|emit', {event: 'hostile', payload: {n: JSON.rawJSON('1e308'), "
     "big: JSON.rawJSON('9'.repeat(300))}})", "^ok null$"),
]

EVALUATE_JS = """
const shell = await harness.shell();
const invoke = (...args) => shell.invoke(...args);
const title = await shell.invoke('plugin:app|name');
const {openFrame} = await import('/bridge/frames.js');
const frame = from === 'frame' ? await openFrame('cross-origin', {otherOrigin, timeoutMs}) : null;
if (frame && !frame.ran) return {ran: false};
const out = [];
for (const expr of exprs) {
  let first;
  if (frame) {
    first = (await frame.evaluate([expr]))[0];
  } else {
    try { first = {ok: true, value: await eval(expr)}; }
    catch (e) { first = {ok: false, error: harness.describe(e), code: e && e.code}; }
  }
  let next;
  try { next = await shell.invoke('plugin:app|name'); } catch (e) { next = 'ERR ' + e; }
  out.push({first, next: next === title ? 'answered' : next});
}
return {ran: true, href: frame ? frame.info.href : location.href, out};
"""


def answer_text(result: dict) -> str:
    if result["ok"]:
        value = result["value"]
        return "ok " + (value if isinstance(value, str) else json.dumps(value))
    return result["error"]


class HostileMessageTest(BridgeTestCase):
    """The same hostile messages from the site's page (read, or refused with the reader's
    reason) and from a frame of another origin inside it (refused for what the frame is, before
    anything of the message is read)."""

    def run_hostile(self, source: str) -> dict:
        timeout_ms = int(15000 * harness.timeout_scale())
        outcome = self.site.run_js(
            f"const exprs = {json.dumps([e for e, _ in HOSTILE])};\n"
            f"const from = {json.dumps(source)};\n"
            f"const otherOrigin = {json.dumps(harness.LOCALHOST_URL)};\n"
            f"const timeoutMs = {timeout_ms};\n{EVALUATE_JS}", timeout=300)
        self.assertTrue(outcome["ran"], outcome)
        return outcome

    def assert_still_serving(self, main: int, quick: int) -> None:
        self.assert_alive()
        self.assertTrue(self.x.info(main).viewable)
        self.x.info(quick)  # still there (hidden)
        self.assertEqual(self.value("plugin:window|title"), harness.APP_TITLE)

    def test_the_site_page_gets_each_answer_and_the_shell_goes_on(self):
        main, quick = self.windows()
        self.assertEqual(self.site.run_js("return typeof JSON.rawJSON"), "function")
        outcome = self.run_hostile("page")
        for (expr, pattern), result in zip(HOSTILE, outcome["out"]):
            with self.subTest(expr=expr[:80]):
                self.assertRegex(answer_text(result["first"]), pattern)
                if not result["first"]["ok"]:
                    self.assertEqual(result["first"]["code"], "bad_argument")
                self.assertEqual(result["next"], "answered")
        self.assert_still_serving(main, quick)

    def test_an_off_site_frame_is_refused_each_before_it_is_read(self):
        main, quick = self.windows()
        outcome = self.run_hostile("frame")
        self.assertEqual(outcome["href"], FRAME_ADDRESS)
        for (expr, _), result in zip(HOSTILE, outcome["out"]):
            command = re.match(r"invoke\('([^']+)'", expr).group(1)
            with self.subTest(expr=expr[:80]):
                # The access table's answer even where the message could not be read at all.
                self.assertEqual(answer_text(result["first"]),
                                 f'{command} not allowed for remote content ("{FRAME_ADDRESS}")')
                self.assertEqual(result["first"]["code"], "not_allowed")
                self.assertEqual(result["next"], "answered")
        self.assert_still_serving(main, quick)


# Runs in the site page: one frame taken from address to address by its parent, each document
# asked for the window's title once it has said it is ready.
NAVIGATING_JS = """
const iframe = document.createElement('iframe');
let ready = null;
let answered = null;
window.addEventListener('message', (event) => {
  if (event.source !== iframe.contentWindow || !event.data) return;
  if (event.data.probe === 'ready' && ready) { const r = ready; ready = null; r(event.data); }
  if (event.data.probe === 'result' && answered) { const a = answered; answered = null; a(event.data.results[0]); }
});
const show = (src) => new Promise((resolve) => { ready = resolve; iframe.src = src; });
const ask = () => new Promise((resolve) => {
  answered = resolve;
  iframe.contentWindow.postMessage({probe: 'call', id: 1, calls: [['plugin:window|title']]}, '*');
});
document.body.appendChild(iframe);
const out = [];
for (const src of addresses) {
  const info = await show(src);
  out.push({href: info.href, origin: info.origin, answer: await ask()});
}
return out;
"""


# Runs in the frame: refused 16 MiB calls one after the other, each as soon as the last is
# answered. A message-channel hop between them lets the frame's other tasks in without waiting
# for any timer. pauseFlood() resolves once no call is under way; resumeFlood() goes on.
FLOOD_JS = """(() => {
  const big = 'x'.repeat(16 * 1024 * 1024 - 64);
  const state = {running: true, paused: null, parked: null, resume: null, times: [],
                 errors: new Set(), busy: 0};
  const channel = new MessageChannel();
  let wake = null;
  channel.port1.onmessage = () => { const w = wake; wake = null; if (w) w(); };
  const hop = () => new Promise((resolve) => { wake = resolve; channel.port2.postMessage(0); });
  (async () => {
    while (state.running) {
      if (state.paused) {
        state.parked();
        await state.paused;
      }
      const t0 = performance.now();
      try { await invoke('plugin:app|name', {big}); state.errors.add('served'); }
      catch (e) { state.errors.add(String(e).slice(0, 300)); }
      const t1 = performance.now();
      state.times.push(t1 - t0);
      state.busy += t1 - t0;
      await hop();
    }
  })();
  window.pauseFlood = () => new Promise((parked) => {
    state.parked = parked;
    state.paused = new Promise((resume) => { state.resume = resume; });
  });
  window.resumeFlood = () => {
    const resume = state.resume;
    state.paused = null;
    resume();
    return state.times.length;
  };
  window.floodCount = () => state.times.length;
  window.stopFlood = () => {
    state.running = false;
    const sorted = state.times.slice().sort((a, b) => a - b);
    return {count: sorted.length, median: sorted[Math.floor(sorted.length / 2)],
            worst: sorted[sorted.length - 1], mean: state.busy / sorted.length,
            errors: [...state.errors]};
  };
  return true;
})()"""

# Runs in the site page, with the flooding frame: rounds of a batch of the page's calls while
# the flood is paused, then a batch while it runs again (after at least one more of its calls),
# so that the machine's load weighs on both alike. The page's clock counts whole milliseconds:
# each figure is the mean of a batch of calls made one after the other (of a command that
# answers at once); `worst` is the longest single call. Up to `rounds` rounds, or as many as fit
# in `budgetMs` (a slow shell is measured too, on fewer calls).
ROUNDS_JS = """
const shell = await harness.shell();
const title = await shell.invoke('plugin:app|name');
const frame = window.__flooder;
const inFrame = async (expr) => {
  const [r] = await frame.evaluate([expr]);
  if (!r.ok) throw new Error(r.error);
  return r.value;
};
const measure = async (into) => {
  const t0 = performance.now();
  for (let i = 0; i < batch; ++i) {
    const t1 = performance.now();
    const value = await shell.invoke('plugin:app|name');
    into.worst = Math.max(into.worst, performance.now() - t1);
    if (value !== title) throw new Error('answered ' + value);
  }
  into.times.push((performance.now() - t0) / batch);
};
await measure({times: [], worst: 0});  // warm-up
if (!await inFrame(FLOOD_JS)) throw new Error('no flood');
const idle = {times: [], worst: 0};
const during = {times: [], worst: 0};
const start = performance.now();
while (idle.times.length < rounds &&
       (idle.times.length < 3 || performance.now() - start < budgetMs)) {
  await inFrame('pauseFlood()');
  await measure(idle);
  const seen = await inFrame('resumeFlood()');
  while (await inFrame('floodCount()') <= seen) {}
  await measure(during);
}
const flood = await inFrame('stopFlood()');
return {idle, during, flood};
"""


class RssSampler:
    """The UI process's resident memory, sampled from /proc while it runs."""

    def __init__(self, pid: int):
        self.pid = pid
        self.samples: list[int] = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def rss_kib(self) -> int:
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def _run(self) -> None:
        while not self._stop.is_set():
            try:
                self.samples.append(self.rss_kib())
            except OSError:
                return
            self._stop.wait(0.02)

    def __enter__(self) -> RssSampler:
        self._thread.start()
        return self

    def __exit__(self, *exc) -> None:
        self._stop.set()
        self._thread.join(5)


class NavigatingFrameTest(BridgeTestCase):
    """A frame whose parent takes it between the site and another origin: each document it
    shows is decided for what it is, whatever the frame showed before."""

    def test_each_document_of_a_navigating_frame_is_decided_for_itself(self):
        self.windows()
        site_probe = harness.SITE_URL + "bridge/probe.html"
        addresses = [FRAME_ADDRESS, site_probe, FRAME_ADDRESS + "?again", site_probe + "?again"]
        out = self.site.run_js(f"const addresses = {json.dumps(addresses)};\n{NAVIGATING_JS}",
                               timeout=120)
        self.assertEqual([o["href"] for o in out], addresses)
        refused = {"ok": False, "error": "plugin:window|title not allowed for remote content "
                                         f'("{FRAME_ADDRESS}")'}
        self.assertEqual(out[0]["answer"], refused)
        self.assertEqual(out[1]["answer"], {"ok": True, "value": harness.APP_TITLE})
        self.assertEqual(out[2]["answer"], {
            "ok": False, "error": "plugin:window|title not allowed for remote content "
                                  f'("{FRAME_ADDRESS}?again")'})
        self.assertEqual(out[3]["answer"], {"ok": True, "value": harness.APP_TITLE})
        self.assert_alive()


class RefusedFloodTest(BridgeTestCase):
    """An off-site frame posts refused 16 MiB messages back to back; meanwhile the site page's
    calls take no more than twice their idle round trip, both measured here."""

    ROUNDS = 40
    BATCH = 25

    def test_the_sites_calls_keep_their_pace_while_a_frame_floods_the_bridge(self):
        self.windows()
        timeout_ms = int(15000 * harness.timeout_scale())
        opened = self.site.run_js(f"""
const {{openFrame}} = await import('/bridge/frames.js');
const frame = await openFrame('cross-origin', {{otherOrigin: {json.dumps(harness.LOCALHOST_URL)},
                                               timeoutMs: {timeout_ms}}});
window.__flooder = frame;
return frame.ran ? frame.info.href : null;
""")
        self.assertEqual(opened, FRAME_ADDRESS)
        budget_ms = 60000
        sampler = RssSampler(self.shell.pid)
        before_kib = sampler.rss_kib()
        with sampler:
            result = self.site.run_js(
                f"const FLOOD_JS = {json.dumps(FLOOD_JS)};\nconst rounds = {self.ROUNDS};\n"
                f"const batch = {self.BATCH};\nconst budgetMs = {budget_ms};\n{ROUNDS_JS}",
                timeout=300 + budget_ms / 1000)
        idle, during, flood = result["idle"], result["during"], result["flood"]
        figures = {
            "site_idle_ms": {"median": statistics.median(idle["times"]), "worst": idle["worst"],
                             "calls": len(idle["times"]) * self.BATCH},
            "site_during_ms": {"median": statistics.median(during["times"]),
                               "worst": during["worst"],
                               "calls": len(during["times"]) * self.BATCH},
            # Each call on its own (the page's clock: whole ms), and their mean.
            "frame_ms": {"median": flood["median"], "worst": flood["worst"],
                         "mean": flood["mean"], "calls": flood["count"]},
            "ui_rss_mib": {"before": before_kib / 1024,
                           "peak": max(sampler.samples, default=0) / 1024},
        }
        print("flood figures:", json.dumps(figures), flush=True)
        self.assertEqual(flood["errors"],
                         [f'plugin:app|name not allowed for remote content ("{FRAME_ADDRESS}")'])
        self.assertLessEqual(figures["site_during_ms"]["median"],
                             2 * figures["site_idle_ms"]["median"], figures)
        self.assert_alive()
        self.assertEqual(self.value("plugin:window|title"), harness.APP_TITLE)


if __name__ == "__main__":
    import unittest
    unittest.main()
