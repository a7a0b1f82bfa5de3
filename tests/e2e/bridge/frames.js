// Child frames for the bridge tests, each running probe.js. openFrame(kind) resolves with
// {ran: true, info, call(calls), evaluate(exprs)} once the frame's probe is ready, or {ran: false} when nothing ran
// in the frame within the deadline (the shell refused to load it).
//
// kinds: "same-origin" (a page of the site), "blank" (about:blank, filled by this page),
// "srcdoc" and "sandboxed-srcdoc" (about:srcdoc), "sandboxed" (a page of the site in a sandbox:
// opaque origin), "cross-origin" (a page of `otherOrigin`), "data" (a data: document).

const frames = new Map();  // contentWindow -> {ready, pending}
let nextCall = 1;

window.addEventListener('message', (event) => {
  const frame = frames.get(event.source);
  const data = event.data;
  if (!frame || !data || typeof data.probe !== 'string') return;
  if (data.probe === 'ready') frame.ready(data);
  if (data.probe === 'result') {
    const resolve = frame.pending.get(data.id);
    frame.pending.delete(data.id);
    if (resolve) resolve(data.results);
  }
});

function probeScript() {
  return '<script src="' + location.origin + '/bridge/probe.js"></scr' + 'ipt>';
}

export function openFrame(kind, {otherOrigin = '', timeoutMs = 10000} = {}) {
  const iframe = document.createElement('iframe');
  const frame = {pending: new Map(), ready: null};
  const ready = new Promise((resolve) => { frame.ready = resolve; });
  const probe = probeScript();
  switch (kind) {
    case 'same-origin': iframe.src = '/bridge/probe.html'; break;
    case 'sandboxed': iframe.sandbox = 'allow-scripts'; iframe.src = '/bridge/probe.html'; break;
    case 'srcdoc': iframe.srcdoc = probe; break;
    case 'sandboxed-srcdoc': iframe.sandbox = 'allow-scripts'; iframe.srcdoc = probe; break;
    case 'cross-origin': iframe.src = new URL('/bridge/probe.html', otherOrigin).href; break;
    case 'data': iframe.src = 'data:text/html,' + encodeURIComponent(probe); break;
    case 'blank': break;
    default: throw new Error('unknown frame kind ' + kind);
  }
  document.body.appendChild(iframe);
  frames.set(iframe.contentWindow, frame);
  if (kind === 'blank') {
    const doc = iframe.contentDocument;
    const script = doc.createElement('script');
    script.src = location.origin + '/bridge/probe.js';
    doc.head.appendChild(script);
  }
  const timeout = new Promise((resolve) => setTimeout(() => resolve(null), timeoutMs));
  return Promise.race([ready, timeout]).then((info) => {
    if (!info) return {ran: false, kind};
    return {
      ran: true,
      kind,
      info,
      call(calls) {
        const id = nextCall++;
        return new Promise((resolve) => {
          frame.pending.set(id, resolve);
          iframe.contentWindow.postMessage({probe: 'call', id, calls}, '*');
        });
      },
      // Expressions evaluated in the frame, `invoke` being its own primitive's.
      evaluate(exprs) {
        const id = nextCall++;
        return new Promise((resolve) => {
          frame.pending.set(id, resolve);
          iframe.contentWindow.postMessage({probe: 'eval', id, exprs}, '*');
        });
      },
    };
  });
}
