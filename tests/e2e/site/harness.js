// Loaded by every page of the end-to-end test site. Reports `loaded` (with location.href) to the
// site, reports focus and visibility changes, exposes window.harness for the page's own script,
// and runs the scripts that a test queues for this page (Site.run_js).
(function () {
  'use strict';
  if (window.harness) return;

  const pageId = Math.random().toString(36).slice(2);

  function report(kind, data) {
    const body = JSON.stringify({
      kind: String(kind),
      data: data === undefined ? null : data,
      href: location.href,
      page: pageId,
      time: Date.now(),
    });
    return fetch('/report', {
      method: 'POST',
      body,
      cache: 'no-store',
      keepalive: true,
      headers: {'Content-Type': 'application/json'},
    }).then(() => undefined, () => undefined);
  }

  // The shell's bridge arrives some time after the page starts; wait for it.
  function shell(timeoutMs) {
    const limit = timeoutMs === undefined ? 30000 : timeoutMs;
    return new Promise((resolve, reject) => {
      const start = Date.now();
      (function check() {
        if (window.__shell__) return resolve(window.__shell__);
        if (Date.now() - start > limit) return reject(new Error('window.__shell__ never arrived'));
        setTimeout(check, 20);
      })();
    });
  }

  async function invoke(cmd, args) {
    return (await shell()).invoke(cmd, args);
  }

  async function listen(event, handler) {
    return (await shell()).listen(event, handler);
  }

  // The shell's errors carry a code; a kept function of another frame rejects with that frame's
  // Error, which is no instance of this one's.
  function isShellError(error) {
    return error !== null && typeof error === 'object' && typeof error.code === 'string';
  }

  function describe(error) {
    if (error instanceof Error || isShellError(error)) return error.message;
    if (typeof error === 'string') return error;
    try { return JSON.stringify(error); } catch (e) { return String(error); }
  }

  function state() {
    return {
      title: document.title,
      focused: document.hasFocus(),
      visibility: document.visibilityState,
      shell: typeof window.__shell__,
      width: window.innerWidth,
      height: window.innerHeight,
    };
  }

  const api = {report, shell, invoke, listen, state, describe, pageId};
  window.harness = api;
  if (!('report' in window)) window.report = report;

  const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;

  async function serveTasks() {
    // The last script this page received: the site hands a script again when the poll that it
    // went out on was cut short (a top-level load that starts stops the page's requests).
    let got = 0;
    for (;;) {
      let task = null;
      try {
        const r = await fetch('/__harness/next?page=' + pageId + '&got=' + got + '&href=' +
                              encodeURIComponent(location.href), {cache: 'no-store'});
        if (r.status === 200) task = await r.json();
        if (task) got = task.id;
      } catch (e) {
        await new Promise((resolve) => setTimeout(resolve, 500));
        continue;
      }
      if (!task) continue;
      let result;
      try {
        const value = await new AsyncFunction('harness', task.code)(api);
        result = {task: task.id, ok: true, value: value === undefined ? null : value};
      } catch (e) {
        result = {task: task.id, ok: false, error: describe(e)};
      }
      await report('__result', result);
    }
  }

  window.addEventListener('focus', () => report('focus', state()));
  window.addEventListener('blur', () => report('blur', state()));
  document.addEventListener('visibilitychange', () => report('visibility', state()));

  function loaded() {
    report('loaded', state());
    serveTasks();
  }
  if (document.readyState === 'complete') loaded();
  else window.addEventListener('load', loaded);
})();
