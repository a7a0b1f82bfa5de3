// Runs in a child frame of a bridge test page: calls through this frame's own window.__shell__
// when its parent asks, and answers with the results. Posts "ready" first, with what the frame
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

  let parentShell;
  try {
    parentShell = typeof parent.__shell__;
  } catch (e) {
    parentShell = 'blocked: ' + describe(e);
  }

  window.addEventListener('message', async (event) => {
    const data = event.data;
    if (event.source !== parent || !data || data.probe !== 'call') return;
    parent.postMessage({probe: 'result', id: data.id, results: await run(data.calls)}, '*');
  });
  parent.postMessage({
    probe: 'ready',
    href: location.href,
    origin: self.origin,
    shell: typeof window.__shell__,
    parentShell,
  }, '*');
})();
