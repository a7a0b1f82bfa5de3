// Runs in a child frame of a bridge test page: calls through this frame's own window.__shell__
// (or evaluates expressions that call it) when its parent asks, and answers with the results. Posts "ready" first, with what the frame
// is (address, origin) and whether it can reach its parent's primitive.
(function () {
  'use strict';

  function describe(error) {
    // The shell's own errors as their text; anything else with its kind.
    if (error && typeof error.code === 'string') return String(error);
    if (error instanceof Error) return error.name + ': ' + error.message;
    return typeof error === 'string' ? error : String(error);
  }

  async function run(calls) {
    const results = [];
    for (const call of calls) {
      try {
        const shell = window.__shell__;
        const value = call.length > 1 ? await shell.invoke(call[0], call[1])
                                      : await shell.invoke(call[0]);
        results.push({ok: true, value: value === undefined ? null : value});
      } catch (e) {
        results.push({ok: false, error: describe(e)});
      }
    }
    return results;
  }

  // Expressions that make calls, evaluated here with `invoke` bound to this frame's own
  // primitive: for arguments that cannot travel to the frame in a message (JSON.rawJSON values)
  // and for work that stays in the frame (a stream of calls).
  async function evaluate(exprs) {
    const invoke = (...args) => window.__shell__.invoke(...args);  // eslint-disable-line no-unused-vars
    const results = [];
    for (const expr of exprs) {
      try {
        const value = await eval(expr);  // eslint-disable-line no-eval
        results.push({ok: true, value: value === undefined ? null : value});
      } catch (e) {
        results.push({ok: false, error: describe(e), code: e && e.code});
      }
    }
    return results;
  }

  let parentShell;
  try {
    parentShell = typeof parent.__shell__;
  } catch (e) {
    parentShell = 'blocked: ' + describe(e);
  }

  window.addEventListener('message', async (event) => {
    const data = event.data;
    if (event.source !== parent || !data) return;
    if (data.probe === 'call')
      parent.postMessage({probe: 'result', id: data.id, results: await run(data.calls)}, '*');
    if (data.probe === 'eval')
      parent.postMessage({probe: 'result', id: data.id, results: await evaluate(data.exprs)}, '*');
  });
  parent.postMessage({
    probe: 'ready',
    href: location.href,
    origin: self.origin,
    shell: typeof window.__shell__,
    parentShell,
  }, '*');
})();
