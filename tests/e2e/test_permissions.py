"""What the engine gives the site's pages beyond the bridge: the microphone (real audio: a
PulseAudio daemon of the test's own whose default source hears a null sink that espeak-ng
speaks into) and desktop notifications (a recorder of the notification service on the test's
private session bus); everything else, and every other origin, is denied."""

from __future__ import annotations

import json
import os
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
        self.site.add_page("/shadowed", SHADOWED_BODY, head=AUDIO_HEAD, title="shadowed")
        self.site.add_page("/frame", "<p>another origin's frame</p>", head=AUDIO_HEAD)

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
        # While it is there the engine cannot tell who asks: the site's own page is refused too.
        self.assertEqual(self.run_js(
            "return await audio.error(navigator.mediaDevices.getUserMedia({audio: true}))",
            page="/framed"), "NotAllowedError")

    def test_a_frame_in_a_closed_shadow_tree_is_denied(self):
        self.main_window()
        self.wait_for_report(loaded("/"))
        self.run_js("setTimeout(() => location.assign('/shadowed'), 50)")
        frame = lambda href: href.startswith(OTHER_ORIGIN_URL)  # noqa: E731
        self.wait_for_report(loaded("/frame", origin=OTHER_ORIGIN_URL))
        self.assertEqual(self.run_js(
            "return await audio.error(navigator.mediaDevices.getUserMedia({audio: true}))",
            page=frame), "NotAllowedError")

    # --- notifications

    def test_notification_reaches_the_desktop_and_its_click_shows_main(self):
        recorder = harness.LineWatch(
            # Debian's python3, which has python3-gi.
            ["/usr/bin/python3", str(TOOLS / "notification_recorder.py")],
            self.display.env(DBUS_SESSION_BUS_ADDRESS=self.bus.address), self.logs, "recorder")
        self.addCleanup(recorder.stop)
        calls = lambda: [json.loads(line) for line in recorder.snapshot()]  # noqa: E731
        harness.wait_until(lambda: any(c["call"] == "owned" for c in calls()),
                           what="the recorder to own org.freedesktop.Notifications")
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        permission = self.run_js("""
            document.documentElement.style.height = '100%';
            document.documentElement.onclick = async () =>
                harness.report('asked', await Notification.requestPermission());
            const n = new Notification('Report ready', {body: 'Case 12: signed out'});
            n.onclick = () => harness.report('clicked');
            return Notification.permission;""")
        self.assertEqual(permission, "granted")  # without asking
        self.x.click(main)
        self.assertEqual(self.wait_for_report("asked")["data"], "granted")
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
