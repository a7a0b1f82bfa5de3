// The soak benchmark's page: a warm-up of as much of the same traffic, a "soak-warm" report,
// then, once /soak/go answers 200 (the runner holds that request until then), the soak itself:
// null invokes, then events of 64 KiB emitted by the page to its own listener, each awaited
// until it arrived. Ends with "soak-done" (or "soak-error"); window.__soakConfig, set before
// this script, overrides the counts.
(async function () {
  'use strict';

  const config = Object.assign({
    warmupCalls: 10000, warmupEvents: 1000, calls: 10000, events: 1000, eventBytes: 64 * 1024,
  }, window.__soakConfig || {});

  const report = (kind, data) =>
    fetch('/report', {method: 'POST', body: JSON.stringify({kind, data, href: location.href}),
                      headers: {'Content-Type': 'application/json'}});
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  try {
    const shell = window.__shell__;
    // {"text":"xxx..."} is eventBytes long as JSON.
    const payload = {text: 'x'.repeat(config.eventBytes - 11)};
    let arrived = null;
    await shell.listen('soak:big', () => { if (arrived) arrived(); });
    const event = () => {
      const seen = new Promise((resolve) => { arrived = resolve; });
      return shell.invoke('plugin:event|emit', {event: 'soak:big', payload}).then(() => seen);
    };
    const run = async (calls, events) => {
      for (let i = 0; i < calls; ++i) await shell.invoke('plugin:app|name');
      for (let i = 0; i < events; ++i) await event();
    };

    await run(config.warmupCalls, config.warmupEvents);
    await report('soak-warm', {});
    while ((await fetch('/soak/go')).status !== 200) await pause(1000);
    const t0 = performance.now();
    await run(config.calls, config.events);
    await report('soak-done', {ms: performance.now() - t0});
  } catch (e) {
    await report('soak-error', {error: String(e)});
  }
})();
