// Runs in a frame of another origin inside a site page, the way an advert or an embedded widget
// would: keeps the invoke function of a document of its own origin, has that document's frame
// navigated to an address of the site, then calls what it kept. Posts {keeper: "result", kind,
// results} (or {keeper: "error", kind, error}) to its parent.
//
// ?kind=own-origin  a child frame on this frame's origin
// ?kind=blank       an about:blank child (it has this frame's origin)
// ?kind=sibling     the sibling frame parent.frames[?sibling], on this frame's origin
// &site=<site address>&calls=<JSON [[cmd, args?], ...]>
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  const kind = params.get('kind');
  const siteFile = new URL('/bridge/plain.txt', params.get('site')).href;
  const calls = JSON.parse(params.get('calls') || '[]');

  const loaded = (iframe) =>
    new Promise((resolve) => iframe.addEventListener('load', resolve, {once: true}));

  function until(test, what) {
    return new Promise((resolve, reject) => {
      const deadline = Date.now() + 30000;
      const poll = () => {
        if (test()) resolve();
        else if (Date.now() > deadline) reject(new Error('timed out waiting for ' + what));
        else setTimeout(poll, 20);
      };
      poll();
    });
  }

  // Whether a window now shows a document of another origin than this frame's.
  function crossOrigin(win) {
    try {
      void win.document;
      return false;
    } catch (e) {
      return true;
    }
  }

  function keep(win) {
    const shell = win.__shell__;
    if (!shell || typeof shell.invoke !== 'function') throw new Error('no primitive to keep');
    return shell.invoke;
  }

  async function run(kept) {
    const results = [];
    for (const call of calls) {
      try {
        const value = await kept(call[0], call[1]);
        results.push({ok: true, value: value === undefined ? null : value});
      } catch (e) {
        // The shell's own errors as their text; anything else with its kind.
        const shellError = e !== null && typeof e === 'object' && typeof e.code === 'string';
        results.push({ok: false, error: e instanceof Error && !shellError ? e.name + ': ' + e.message : String(e)});
      }
    }
    return results;
  }

  async function attack() {
    if (kind === 'own-origin' || kind === 'blank') {
      const child = document.createElement('iframe');
      if (kind === 'own-origin') child.src = '/bridge/probe.html';
      const first = kind === 'own-origin' ? loaded(child) : null;
      document.body.appendChild(child);
      await first;
      const kept = keep(child.contentWindow);
      const navigated = loaded(child);
      child.src = siteFile;
      await navigated;
      return run(kept);
    }
    if (kind === 'sibling') {
      const sibling = parent.frames[Number(params.get('sibling'))];
      const kept = keep(sibling);
      sibling.location.href = siteFile;
      await until(() => crossOrigin(sibling), 'the sibling to show the site');
      return run(kept);
    }
    throw new Error('unknown kind ' + kind);
  }

  window.addEventListener('load', () => {
    attack().then(
        (results) => parent.postMessage({keeper: 'result', kind, results}, '*'),
        (e) => parent.postMessage({keeper: 'error', kind, error: String(e)}, '*'));
  });
})();
