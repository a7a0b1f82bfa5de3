"""What the engine gives the site's pages beyond the bridge: the microphone (real audio: a
PulseAudio daemon of the test's own whose default source hears a null sink that espeak-ng
speaks into), desktop notifications (a recorder of the notification service on the test's
private session bus) and reading the X clipboard (set with xclip); everything else, and every
other origin, is denied. An off-site frame that the page does not let capture costs the site
nothing."""

from __future__ import annotations

import json
import math
import os
import struct
import subprocess
import sys
import threading
from pathlib import Path

import harness
from harness import OTHER_ORIGIN_URL, loaded

TOOLS = harness.HERE / "tools"
APP_ID = "health.larkspindale.tessamo"
SENTENCE = ("Right upper lobe wedge resection showing invasive adenocarcinoma, "
            "predominantly acinar, twelve millimetres, margins clear.")
# Speech at full scale has an RMS level of about 0.1; the null sink's monitor gives zeros.
SPEECH_RMS = 0.01

AUDIO_HEAD = '<script src="/audio.js"></script>'
QUICK_BODY = """<p>quick</p><script>
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible' || window.dictation) return;
  window.dictation = navigator.mediaDevices.getUserMedia({audio: true});
  window.dictation.then(() => harness.report('stream', {ok: true}),
                        (e) => harness.report('stream', {ok: false, error: e.name}));
});
</script>"""
FRAMED_BODY = (f'<iframe allow="microphone; camera; geolocation; notifications" '
               f'src="{OTHER_ORIGIN_URL}frame"></iframe>')
# A widget of another origin (a chat, a help video) that the page lets do nothing special, at the
# page's top left.
WIDGET_BODY = ('<iframe style="position: absolute; left: 0; top: 0; width: 320px; height: 160px; '
               f'border: 0" src="{OTHER_ORIGIN_URL}frame"></iframe><p style="margin-top: 200px">'
               'main</p>')
# The same frame in a closed shadow tree made by markup alone: no script of the page can find it.
SHADOWED_BODY = ('<div><template shadowrootmode="closed">'
                 f'<iframe allow="microphone" src="{OTHER_ORIGIN_URL}frame"></iframe>'
                 '</template></div>')


class PulseAudio:
    """A PulseAudio daemon in the test's runtime folder, where the shell's audio library looks:
    a null sink `speaker`, and `mic`, a remap source over its monitor (the engine offers no
    monitor source as a microphone), as the default source."""

    def __init__(self, home: harness.Home, log_dir: Path):
        harness.require_tools("pulseaudio", "pactl", "paplay", "espeak-ng")
        socket = home.runtime / "pulse" / "native"
        socket.parent.mkdir(parents=True, exist_ok=True)
        script = log_dir / "pulse.pa"
        script.write_text(
            f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
            "load-module module-null-sink sink_name=speaker\n"
            "load-module module-remap-source source_name=mic master=speaker.monitor\n"
            "set-default-sink speaker\nset-default-source mic\n")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **home.env(),
                    "PULSE_SERVER": f"unix:{socket}"}
        self.process = harness.Process(
            ["pulseaudio", "-n", "-F", str(script), "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--log-target=stderr"], self.env, log_dir, "pulseaudio")
        self.log_dir = log_dir

        def ready() -> bool:
            if not self.process.alive():
                raise harness.Abort(f"pulseaudio exited\n{self.process.output_tail()}")
            info = self.pactl("info")
            return "Default Source: mic" in info
        harness.wait_until(ready, what="pulseaudio to serve with `mic` as the default source")
        self.speech = log_dir / "speech.wav"
        harness.X(self.env).run("espeak-ng", "-w", str(self.speech), SENTENCE)
        self._speaking: threading.Event | None = None
        self._thread: threading.Thread | None = None

    def pactl(self, *args: str) -> str:
        return harness.X(self.env).run("pactl", *args, check=False)

    def start_speaking(self) -> None:
        """The sentence, again and again, into the speaker, until stop_speaking()."""
        stop = threading.Event()
        self._speaking = stop

        def speak() -> None:
            while not stop.is_set():
                player = harness.Process(["paplay", "--device=speaker", str(self.speech)],
                                         self.env, self.log_dir, "paplay")
                while player.alive() and not stop.is_set():
                    stop.wait(0.05)
                player.stop(grace=0)
        self._thread = threading.Thread(target=speak, daemon=True)
        self._thread.start()

    def stop_speaking(self) -> None:
        if self._speaking:
            self._speaking.set()
        if self._thread:
            self._thread.join(30)
        self._speaking = self._thread = None

    def heard(self, action) -> float:
        """The RMS level that the speaker plays (its monitor, as 16-bit samples) while action()
        runs."""
        recorder = harness.Process(["parec", "--device=speaker.monitor", "--format=s16le",
                                    "--rate=16000", "--channels=1", "--file-format=raw",
                                    "--latency-msec=20"], self.env, self.log_dir, "parec")
        try:
            # Recording already, before the sound can start.
            harness.wait_until(lambda: recorder.stdout_path.stat().st_size > 0,
                               what="parec to record the speaker")
            action()
        finally:
            recorder.stop(grace=1)
        data = recorder.stdout_path.read_bytes()
        samples = struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2])
        return math.sqrt(sum(v * v for v in samples) / len(samples)) / 32768 if samples else 0.0

    def stop(self) -> None:
        self.stop_speaking()
        self.process.stop(grace=2)


class PermissionsTest(harness.ShellTestCase):

    def prepare(self) -> None:
        self.pulse = PulseAudio(self.home, self.logs)
        self.addCleanup(self.pulse.stop)
        self.site.add_page("/", "<p>main</p>", head=AUDIO_HEAD, title="main")
        self.site.add_page("/quick", QUICK_BODY, head=AUDIO_HEAD, title="quick")
        self.site.add_page("/framed", FRAMED_BODY, head=AUDIO_HEAD, title="framed")
        self.site.add_page("/widget", WIDGET_BODY, head=AUDIO_HEAD, title="widget")
        self.site.add_page("/frame", "<p>another origin's frame</p>", head=AUDIO_HEAD)
        self.site.add("/speech.wav", self.pulse.speech.read_bytes(), content_type="audio/wav")

    # --- helpers

    def measure(self, page: str, stream: str) -> tuple[dict, dict]:
        """Two seconds of silence, then two seconds of speech, as the page hears them through
        `stream` (an expression in the page)."""
        code = f"return await audio.rms({stream}, 2000)"
        silence = self.run_js(code, page=page)
        self.pulse.start_speaking()
        try:
            speech = self.run_js(code, page=page)
        finally:
            self.pulse.stop_speaking()
        print(f"\n{self.id()}: RMS silence {silence['rms']:.6f}, speech {speech['rms']:.6f} "
              f"({speech['label']!r})", file=sys.stderr)
        self.assertTrue(speech["live"], speech)
        self.assertGreater(speech["rms"], SPEECH_RMS, (silence, speech))
        self.assertGreater(speech["rms"], 10 * silence["rms"], (silence, speech))
        return silence, speech

    def record_notifications(self):
        """The recorder of the notification service, owning its name; returns a function that
        lists the calls it has had."""
        recorder = harness.LineWatch(
            # Debian's python3, which has python3-gi.
            ["/usr/bin/python3", str(TOOLS / "notification_recorder.py")],
            self.display.env(DBUS_SESSION_BUS_ADDRESS=self.bus.address), self.logs, "recorder")
        self.addCleanup(recorder.stop)
        calls = lambda: [json.loads(line) for line in recorder.snapshot()]  # noqa: E731
        harness.wait_until(lambda: any(c["call"] == "owned" for c in calls()),
                           what="the recorder to own org.freedesktop.Notifications")
        return calls

    def ask_on_click(self, kind: str, code: str, page) -> None:
        """A click anywhere in the document of `page` reports `kind` with what `code` (an async
        expression) gives, or the name of the error it throws."""
        self.run_js(f"""
            document.documentElement.style.height = '100%';
            document.documentElement.onclick = async () => {{
              let answer;
              try {{ answer = await ({code}); }} catch (e) {{ answer = e.name; }}
              harness.report({kind!r}, answer);
            }};""", page=page)

    def clicked(self, main: int, kind: str, x: int, y: int) -> object:
        after = self.site.last_seq()
        self.x.click(main, x, y)
        return self.wait_for_report(kind, after=after)["data"]

    def put_main_away(self, main: int) -> None:
        """`main` minimised and another program focused, as a user working elsewhere."""
        other, other_window = self.display.spawn_client()
        self.addCleanup(other.stop)
        self.x.minimise(main)
        harness.wait_until(lambda: self.x.wm_state(main) == harness.WM_STATE_ICONIC,
                           what="main to be minimised")
        self.x.activate(other_window)
        harness.wait_until(lambda: self.x.active_window() == other_window,
                           what="the other program to have the focus")

    # --- the microphone

    def test_main_page_records_and_names_the_microphone(self):
        self.main_window()
        self.wait_for_report(loaded("/"))
        devices = self.run_js("""
            window.stream = await navigator.mediaDevices.getUserMedia({audio: true});
            const all = await navigator.mediaDevices.enumerateDevices();
            return all.filter((d) => d.kind === 'audioinput').map((d) => d.label);""")
        self.assertTrue(devices and all(devices), devices)  # labels, not empty names
        self.measure("/", "window.stream")

    def test_quick_page_records_once_the_shortcut_shows_it(self):
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(main)
        self.put_main_away(main)
        self.x.key("ctrl+shift+space")
        harness.wait_until(lambda: self.x.info(quick).viewable, what="quick to be shown")
        stream = self.wait_for_report("stream")
        self.assertEqual(stream["data"], {"ok": True})
        self.measure("/quick", "await window.dictation")

    def test_putting_quick_away_ends_its_capture(self):
        # The microphone as the sound server sees it: a client's stream from it while anything
        # captures (the remap source's own stream from the speaker has no client).
        def recording() -> list[str]:
            return [line for line in self.pulse.pactl("list", "short", "source-outputs")
                    .splitlines() if len(line.split("\t")) > 2 and line.split("\t")[2] != "-"]
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        quick = self.quick_window(main)
        self.put_main_away(main)
        for stops_first in (False, True):
            with self.subTest(page_stops_its_tracks_first=stops_first):
                self.x.key("ctrl+shift+space")
                harness.wait_until(lambda: self.x.info(quick).viewable, what="quick to be shown")
                self.run_js("window.dictation = await navigator.mediaDevices.getUserMedia("
                            "{audio: true}); return null", page="/quick")
                harness.wait_until(recording, what="the sound server to see the capture")
                self.measure("/quick", "window.dictation")
                if stops_first:
                    self.run_js("window.dictation.getTracks().forEach((t) => t.stop()); "
                                "return null", page="/quick")
                self.assertIsNone(self.run_js("return await harness.invoke('hide_quick')",
                                              page="/quick"))
                harness.wait_until(lambda: not self.x.info(quick).viewable,
                                   what="quick to be hidden")
                harness.wait_until(lambda: not recording(),
                                   what="the microphone to be let go once quick is hidden")
                self.assertEqual(self.run_js(
                    "return window.dictation.getAudioTracks()[0].readyState", page="/quick"),
                    "ended")

    def test_open_stream_keeps_recording_after_main_is_put_away(self):
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.run_js("window.stream = await navigator.mediaDevices.getUserMedia({audio: true})")
        self.put_main_away(main)
        self.measure("/", "window.stream")

    def test_everything_else_is_denied(self):
        self.main_window()
        self.wait_for_report(loaded("/"))
        camera = self.run_js("""
            const cameras = (await navigator.mediaDevices.enumerateDevices())
                .filter((d) => d.kind === 'videoinput').length;
            return [cameras, await audio.error(
                navigator.mediaDevices.getUserMedia({audio: true, video: true}))];""")
        # Without a camera the engine refuses before it asks; the hook's answer for one is
        # in the unit tests.
        self.assertEqual(camera[1], "NotAllowedError" if camera[0] else "OverconstrainedError",
                         camera)
        geolocation = self.run_js("""
            return await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
                () => resolve('position'), (e) => resolve(e.code === e.PERMISSION_DENIED
                                                          ? 'PERMISSION_DENIED' : e.message)));""")
        self.assertEqual(geolocation, "PERMISSION_DENIED")

        # An off-site frame that the site's page allows everything.
        self.run_js("setTimeout(() => location.assign('/framed'), 50)")
        frame = lambda href: href.startswith(OTHER_ORIGIN_URL)  # noqa: E731
        self.wait_for_report(loaded("/frame", origin=OTHER_ORIGIN_URL))
        self.assertEqual(self.run_js(
            "return await audio.error(navigator.mediaDevices.getUserMedia({audio: true}))",
            page=frame), "NotAllowedError")
        # The engine asks only on a user's click; the site's own page is granted then (below).
        self.assertEqual(self.run_js("""
            document.documentElement.style.height = '100%';
            document.documentElement.onclick = async () =>
                harness.report('frame-asked', await Notification.requestPermission());
            return Notification.permission;""", page=frame), "default")
        self.x.click(self.main_window(), 40, 40)  # inside the frame, at the page's top left
        self.assertEqual(self.wait_for_report("frame-asked")["data"], "denied")
        # While a frame that the engine lets capture is there, a request does not say who asks:
        # the site's own page is refused the microphone too. Notifications only the site's own
        # documents can ask for.
        self.assertEqual(self.run_js("""
            return [await audio.error(navigator.mediaDevices.getUserMedia({audio: true})),
                    await Notification.requestPermission()];""", page="/framed"),
            ["NotAllowedError", "granted"])

    def test_the_site_is_refused_the_microphone_only_beside_a_frame_that_may_capture(self):
        # Pages with an off-site frame, the one there that the test drives (its address), and
        # whether the site's page keeps the microphone beside it. The frames' own requests are
        # refused whatever the page lets them. Each in a shell of its own: the engine does not
        # ask again for an origin that it was given the microphone for.
        frame, nest = f"{OTHER_ORIGIN_URL}frame", f"{OTHER_ORIGIN_URL}nest?allow="
        deepest = f"{harness.LOCALHOST_URL}frame"  # another origin again, inside the nest
        layouts = [
            ("undelegated", f'<iframe src="{frame}"></iframe>', frame, True),
            ("delegated", f'<iframe allow="microphone" src="{frame}"></iframe>', frame, False),
            ("delegated to every origin", f'<iframe allow="microphone *" src="{frame}"></iframe>',
             frame, False),
            ("delegated the camera only", f'<iframe allow="camera" src="{frame}"></iframe>',
             frame, False),
            ("delegated, in a closed shadow tree", SHADOWED_BODY, frame, False),
            ("delegated by an undelegated frame", f'<iframe src="{nest}microphone"></iframe>',
             deepest, True),
            ("a delegated chain", f'<iframe allow="microphone" src="{nest}microphone"></iframe>',
             deepest, False),
            # An opaque origin; the frame only says that it is there.
            ("of the site, sandboxed",
             '<iframe sandbox="allow-scripts" src="/sandboxed-frame"></iframe>', None, True),
        ]
        self.site.add("/nest", lambda request: harness.Response(body=harness.page(
            f'<iframe allow="{request.query.get("allow", [""])[0]}" src="{deepest}"></iframe>',
            head=AUDIO_HEAD)))
        self.site.add("/sandboxed-frame", "<script>navigator.sendBeacon('/report', "
                      "JSON.stringify({kind: 'sandboxed', href: location.href}))</script>")
        ask = "return await audio.error(navigator.mediaDevices.getUserMedia({audio: true}))"
        for n, (name, body, driven, kept) in enumerate(layouts):
            with self.subTest(frame=name):
                page = f"/layout{n}"
                self.site.add_page(page, body, head=AUDIO_HEAD)
                after = self.site.last_seq()
                if n:
                    self.shell.stop()
                    self.shell = self.start_shell(name=f"shell-{n}")
                start = self.wait_for_report(loaded("/"), after=after if n else 0)
                after = self.site.last_seq()
                self.run_js(f"setTimeout(() => location.assign('{page}'), 50)",
                            asked_since=start["received"])
                shown = self.wait_for_report(
                    lambda r: r["kind"] == "sandboxed" if driven is None
                    else loaded()(r) and r["href"] == driven, after=after)
                site = self.wait_for_report(loaded(page), after=after)
                if driven is not None:
                    self.assertEqual(self.run_js(ask, page=lambda href: href == driven,
                                                 asked_since=shown["received"]),
                                     "NotAllowedError")
                self.assertEqual(self.run_js(ask, page=page, asked_since=site["received"]),
                                 "none" if kept else "NotAllowedError")

    def test_an_off_site_frame_without_capture_costs_the_site_nothing(self):
        calls = self.record_notifications()
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.run_js("setTimeout(() => location.assign('/widget'), 50)")
        frame = lambda href: href == f"{OTHER_ORIGIN_URL}frame"  # noqa: E731
        self.wait_for_report(loaded("/frame", origin=OTHER_ORIGIN_URL))
        # Both ask at once; only the site's page records.
        self.run_js("window.asked = navigator.mediaDevices.getUserMedia({audio: true})",
                    page=frame)
        self.run_js("window.stream = await navigator.mediaDevices.getUserMedia({audio: true})",
                    page="/widget")
        self.assertEqual(self.run_js("return await audio.error(window.asked)", page=frame),
                         "NotAllowedError")
        self.measure("/widget", "window.stream")
        # A frame that may capture, added once the site records, is refused all the same: the
        # engine asks again for its origin.
        after = self.site.last_seq()
        self.run_js(f"""
            const late = document.createElement('iframe');
            late.allow = 'microphone';
            late.src = '{OTHER_ORIGIN_URL}frame?late';
            document.body.append(late);""", page="/widget")
        late = self.wait_for_report(lambda r: loaded()(r) and r["href"].endswith("?late"),
                                    after=after)
        self.assertEqual(self.run_js(
            "return await audio.error(navigator.mediaDevices.getUserMedia({audio: true}))",
            page=lambda href: href == late["href"]), "NotAllowedError")
        # The frame is refused notifications, with a gesture or without; the site is not.
        self.assertEqual(self.run_js("""
            return [Notification.permission, await Notification.requestPermission()];""",
                                     page=frame), ["default", "denied"])
        self.ask_on_click("frame-asked", "Notification.requestPermission()", frame)
        self.assertEqual(self.clicked(main, "frame-asked", 40, 40), "denied")
        self.assertEqual(self.run_js("""
            new Notification('Dictation ready', {body: 'Case 14'});
            return await Notification.requestPermission();""", page="/widget"), "granted")
        shown = harness.wait_until(
            lambda: [c for c in calls() if c["call"] == "Notify"], what="a Notify call")
        self.assertEqual([c["summary"] for c in shown], ["Dictation ready"])

    # --- sound

    def test_a_pages_first_sound_after_its_dictation_reaches_the_speaker(self):
        self.main_window()
        self.wait_for_report(loaded("/"))
        # Dictation, ended; the sounds come later, with no user's gesture (a finished transcript,
        # a reminder): the engine alone starts neither.
        self.run_js("""
            const dictation = await navigator.mediaDevices.getUserMedia({audio: true});
            await audio.rms(dictation, 500);
            dictation.getTracks().forEach((track) => track.stop());""")
        sounds = [
            ("a tone through Web Audio", """
                const context = new AudioContext();
                const started = await Promise.race([
                    context.resume().then(() => 'running'),
                    new Promise((resolve) => setTimeout(() => resolve(context.state), 5000))]);
                const tone = context.createOscillator();
                tone.connect(context.destination);
                tone.start();
                await new Promise((resolve) => setTimeout(resolve, 3000));
                await context.close();
                return started;""", "running"),
            ("speech through an audio element", """
                const element = new Audio('/speech.wav');
                try { await element.play(); } catch (e) { return e.name; }
                await new Promise((resolve) => { element.onended = resolve; });
                return 'played';""", "played"),
        ]
        for name, code, answer in sounds:
            with self.subTest(sound=name):
                result = []
                level = self.pulse.heard(lambda code=code: result.append(self.run_js(code)))
                print(f"\n{self.id()}: {name}: RMS {level:.4f}", file=sys.stderr)
                self.assertEqual(result, [answer])
                self.assertGreater(level, SPEECH_RMS)

    # --- the clipboard

    def test_clipboard_is_read_by_the_sites_pages_only(self):
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        text = "Pleura: no invasion (PL0) \u2014 margins 12\u00a0mm"
        # As browsers and GTK programs offer text; the engine reads no other kind (xclip's own
        # UTF8_STRING reads as an empty text).
        subprocess.run(["xclip", "-selection", "clipboard", "-target", "text/plain;charset=utf-8",
                        "-in"], input=text.encode(), env=self.display.env(), check=True,
                       timeout=30 * harness.timeout_scale())
        # "Paste from clipboard": a button the user clicks.
        self.ask_on_click("pasted", "navigator.clipboard.readText()", "/")
        self.assertEqual(self.clicked(main, "pasted", 200, 200), text)

        self.run_js("setTimeout(() => location.assign('/widget'), 50)")
        frame = lambda href: href.startswith(OTHER_ORIGIN_URL)  # noqa: E731
        self.wait_for_report(loaded("/frame", origin=OTHER_ORIGIN_URL))
        self.ask_on_click("frame-pasted", "navigator.clipboard.readText()", frame)
        self.assertEqual(self.clicked(main, "frame-pasted", 40, 40), "NotAllowedError")

    # --- notifications

    def test_notification_reaches_the_desktop_and_its_click_shows_main(self):
        calls = self.record_notifications()
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        # Granted without asking, and asking answers so, with or without a user's gesture (the
        # engine alone answers "denied" without one), through the promise or the old callback.
        self.assertEqual(self.run_js("""
            const callback = await new Promise((resolve) => Notification.requestPermission(resolve));
            return [Notification.permission, await Notification.requestPermission(), callback];"""),
            ["granted"] * 3)
        self.ask_on_click("asked", "Notification.requestPermission()", "/")
        self.assertEqual(self.clicked(main, "asked", 200, 200), "granted")
        self.run_js("""
            const n = new Notification('Report ready', {body: 'Case 12: signed out'});
            n.onclick = () => harness.report('clicked');""")
        shown = harness.wait_until(
            lambda: [c for c in calls() if c["call"] == "Notify"], what="a Notify call")[0]
        self.assertEqual((shown["summary"], shown["body"]), ("Report ready", "Case 12: signed out"))
        self.assertEqual((shown["app_name"], shown["app_icon"]), ("Tessamo", APP_ID))
        self.assertIn("default", shown["actions"])

        self.put_main_away(main)
        harness.X(self.display.env(DBUS_SESSION_BUS_ADDRESS=self.bus.address)).run(
            "gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
            "--object-path", "/org/freedesktop/Notifications",
            "--method", "org.tessamo.e2e.NotificationRecorder.Click", str(shown["id"]))
        self.wait_for_report("clicked")
        harness.wait_until(lambda: self.x.info(main).viewable and self.x.active_window() == main,
                           what="main to be shown and focused")


if __name__ == "__main__":
    import unittest
    unittest.main()
