// The bridge benchmark's page. The same page runs in the shell (window.__shell__) and in the
// bare baseline program (window.webkit.messageHandlers.bench); both send the same JSON text per
// call and wait for the answer. Figures go to the site as a "bench-result" report;
// window.__benchConfig, set before this script, overrides the counts.
(function () {
  'use strict';

  const config = Object.assign({
    warmup: 500, nullRounds: 11, nullCalls: 1000, payloadRounds: 11, payloadCalls: 100,
    eventRounds: 11, eventsPerRound: 2000, payloadBytes: 64 * 1024,
  }, window.__benchConfig || {});

  const shell = window.__shell__;
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.bench;
  const transport = shell ? 'shell' : 'baseline';

  const invoke = shell
    ? (cmd, args) => shell.invoke(cmd, args)
    : (cmd, args) => handler.postMessage(JSON.stringify({cmd, args}));

  function report(kind, data) {
    return fetch('/report', {method: 'POST', body: JSON.stringify({kind, data, href: location.href}),
                             headers: {'Content-Type': 'application/json'}});
  }

  // Records shaped like an application's data, about `bytes` long as JSON.
  function payload(bytes) {
    const items = [];
    let size = 12;
    for (let i = 0; size < bytes; ++i) {
      const item = {id: i, name: 'specimen ' + i, site: 'left upper lobe', grade: i % 4,
                    margins: [1.5 * i, 2.25], flags: {reviewed: i % 2 === 0, urgent: false}};
      size += JSON.stringify(item).length + 1;
      items.push(item);
    }
    return {items};
  }

  async function rounds(count, calls, call) {
    const perCall = [];
    for (let r = 0; r < count; ++r) {
      const t0 = performance.now();
      for (let i = 0; i < calls; ++i) await call();
      perCall.push((performance.now() - t0) * 1000 / calls);  // microseconds
    }
    return perCall;
  }

  // Events pushed by the program into this page: per round, one call that makes the program
  // deliver `n` events, timed until the last one has run.
  async function eventRounds(count, n) {
    let seen = 0;
    let wanted = 0;
    let done = null;
    const onEvent = () => {
      if (++seen === wanted && done) done();
    };
    let trigger;
    if (shell) {
      // One subscription per event of a round: one emit reaches all of them, and each
      // delivery is a message of its own from the shell to this page.
      for (let i = 0; i < n; ++i) await shell.listen('bench:burst', onEvent);
      trigger = (p) => shell.invoke('plugin:event|emit', {event: 'bench:burst', payload: p});
    } else {
      window.__bench_event = onEvent;
      trigger = (p) => handler.postMessage(JSON.stringify({cmd: 'burst', args: {n, payload: p}}));
    }
    const perEvent = [];
    for (let r = 0; r < count; ++r) {
      seen = 0;
      wanted = n;
      const finished = new Promise((resolve) => { done = resolve; });
      const t0 = performance.now();
      await trigger({seq: r});
      await finished;
      perEvent.push((performance.now() - t0) * 1000 / n);
    }
    return perEvent;
  }

  async function run() {
    const big = payload(config.payloadBytes);
    const nullCall = () => invoke('plugin:app|name', {});
    const payloadCall = () => invoke('plugin:event|emit', {event: 'bench:payload', payload: big});
    for (let i = 0; i < config.warmup; ++i) await nullCall();
    for (let i = 0; i < config.warmup / 10; ++i) await payloadCall();
    const result = {
      transport,
      answer: await nullCall(),
      payloadBytes: JSON.stringify({cmd: 'plugin:event|emit', args: {event: 'bench:payload', payload: big}}).length,
      null_us: await rounds(config.nullRounds, config.nullCalls, nullCall),
      payload_us: await rounds(config.payloadRounds, config.payloadCalls, payloadCall),
      event_us: await eventRounds(config.eventRounds, config.eventsPerRound),
    };
    await report('bench-result', result);
  }

  function start() {
    run().catch((e) => report('bench-error', {transport, error: String(e && e.stack || e)}));
  }
  if (document.readyState === 'complete') start();
  else window.addEventListener('load', start);
})();
