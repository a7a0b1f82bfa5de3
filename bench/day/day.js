// The working-day benchmark's page, for the main and the quick window alike (the path says
// which). It reports "day-ready" once loaded, then runs the runner's commands, fetched one at a
// time from /day/next (a long poll), and reports "day-done" (or "day-error") for each:
//   calls N        N null invokes (plugin:app|name), one after the other
//   downloads N    N reports made as blobs and downloaded, each awaited until it landed
//                  (/day/landed answers once the runner has found the file and taken it away)
//   arm N          (quick) the next N presses capture from the microphone before the window
//                  hides: getUserMedia, a live track, every track stopped (the engine grants
//                  capture to a shown page only)
//   reload         location.reload(); the page that loads reports "day-ready" again
//   collect N      N arrays of 100,000 numbers made and dropped, so that the engine's garbage
//                  collector runs through its whole heap before the runner measures
// The quick window, shown by the shortcut's press, hides itself again (hide_quick) and reports
// "day-hidden", capturing first when armed; the main page listens to the press's "quick:toggle"
// as the hosted application does.
(async function () {
  'use strict';

  const role = location.pathname === '/quick' ? 'quick' : 'main';
  const report = (kind, data) =>
    fetch('/report', {method: 'POST', body: JSON.stringify({kind, data, href: location.href}),
                      headers: {'Content-Type': 'application/json'}});
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function shellReady() {
    for (let waited = 0; !window.__shell__; waited += 10) {
      if (waited > 60000) throw new Error('no window.__shell__');
      await pause(10);
    }
    return window.__shell__;
  }

  // Bytes that look like a small PDF report.
  function reportBytes(n) {
    const text = `%PDF-1.7\n% report ${n}\n` + 'lung pathology report text '.repeat(400);
    return new TextEncoder().encode(text);
  }

  async function download(n) {
    const name = `Report ${n}.pdf`;
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([reportBytes(n)], {type: 'application/pdf'}));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    const landed = await fetch('/day/landed?name=' + encodeURIComponent(name));
    URL.revokeObjectURL(a.href);
    a.remove();
    if (landed.status !== 200) throw new Error(`${name} did not land (${landed.status})`);
  }

  async function capture() {
    const stream = await navigator.mediaDevices.getUserMedia({audio: true});
    const track = stream.getAudioTracks()[0];
    const live = track && track.readyState === 'live';
    stream.getTracks().forEach((t) => t.stop());
    if (!live) throw new Error('no live audio track');
  }

  try {
    const shell = await shellReady();
    let armed = 0;  // presses still to come that capture before the window hides
    if (role === 'quick') {
      // The press shows the window; the page hides it again once it sees itself shown, and
      // reports once it sees itself hidden, so that the next press finds it hidden.
      let presses = 0;
      let captured = false;
      document.addEventListener('visibilitychange', async () => {
        if (document.visibilityState !== 'visible') {
          if (presses) await report('day-hidden', {n: presses, captured});
          return;
        }
        const n = ++presses;
        captured = armed > 0;
        try {
          if (captured) {
            --armed;
            await capture();
          }
          await shell.invoke('hide_quick');
        } catch (e) {
          await report('day-error', {error: `press ${n}: ${e}`});
        }
      });
    } else {
      // As the hosted application does: the press reaches the main page too.
      await shell.listen('quick:toggle', () => {});
    }
    const ops = {
      calls: async (n) => { for (let i = 0; i < n; ++i) await shell.invoke('plugin:app|name'); },
      downloads: async (n, first) => { for (let i = 0; i < n; ++i) await download(first + i); },
      arm: async (n) => { armed += n; },
      // Garbage enough for the engine to collect all of its heap, what the day left included:
      // a real application's own work does that sooner or later.
      collect: async (n) => {
        let length = 0;
        for (let i = 0; i < n; ++i) length += new Array(100000).fill(i).length;
        return length;
      },
    };
    await report('day-ready', {role});
    for (;;) {
      const asked = await fetch(`/day/next?role=${role}`);
      if (asked.status !== 200) continue;  // nothing yet
      const command = await asked.json();
      if (command.op === 'reload') {
        location.reload();
        return;
      }
      try {
        await ops[command.op](command.n, command.first || 0);
        await report('day-done', {id: command.id});
      } catch (e) {
        await report('day-error', {id: command.id, error: String(e)});
      }
    }
  } catch (e) {
    await report('day-error', {error: String(e)});
  }
})();
