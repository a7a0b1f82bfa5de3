"""What the shell sends the desktop's notification service (a recorder of it on the test's
private session bus), and what it makes of what the service sends back.

Texts: a service that renders markup in the body (it says so with the capability body-markup)
gets every body with & < > ' " escaped, so a page's text can neither become a link nor show a
file; a service without it gets the text as it is. The summary is plain text for every service
and goes as it is. The service is asked for its capabilities once.

Signals and replies: ActionInvoked and NotificationClosed of the wrong type, an action the
notification does not have, and a reply to Notify of the wrong type are ignored with a
diagnostic through the logging facade; the shell keeps running and a later, well-formed click
works. Runs build/tessamo-observed, which prints the diagnostics."""

from __future__ import annotations

import json
import sys

import harness
import observed
from harness import loaded
from recorder import NotificationRecorder

TITLE = 'Case <b>7</b> & "Müller"'
BODY = '<a href="https://evil.example/">open</a> <img src="file:///etc/passwd"> & \'x\' "y"'
ESCAPED = ("&lt;a href=&quot;https://evil.example/&quot;&gt;open&lt;/a&gt; "
           "&lt;img src=&quot;file:///etc/passwd&quot;&gt; &amp; &#39;x&#39; &quot;y&quot;")


class NotificationTextTest(harness.ShellTestCase):
    launch = False

    def check(self, options: list[str], body: str, second_body: str, warnings: int) -> None:
        recorder = NotificationRecorder(self, *options)
        self.shell = self.start_shell(binary=observed.BINARY)
        self.main_window()
        self.wait_for_report(loaded("/"))
        self.run_js(f"""
            new Notification({json.dumps(TITLE)}, {{body: {json.dumps(BODY)}}});
            new Notification('Second', {{body: 'a < b'}});
            return 1""")
        harness.wait_until(lambda: len(recorder.calls("Notify")) == 2, what="two Notify calls")
        first, second = recorder.calls("Notify")
        print(f"\n{self.id()}: {options}\n  summary {first['summary']!r}\n  body    "
              f"{first['body']!r}\n  body    {second['body']!r}", file=sys.stderr)
        self.assertEqual((first["summary"], first["body"]), (TITLE, body))
        self.assertEqual((second["summary"], second["body"]), ("Second", second_body))
        self.assertEqual(len(recorder.calls("GetCapabilities")), 1)
        logged = [e for e in observed.events(self.shell, "log") if e["target"] == "notifications"]
        self.assertEqual(len(logged), warnings, logged)

    def test_a_service_that_renders_markup_gets_it_escaped(self):
        self.check(["--capabilities=actions,body,body-markup"], ESCAPED, "a &lt; b", 0)

    def test_a_service_without_markup_gets_the_text_as_it_is(self):
        self.check(["--capabilities=actions,body,body-hyperlinks"], BODY, "a < b", 0)

    def test_capabilities_in_a_reply_of_the_wrong_type_count_as_markup(self):
        self.check(["--capabilities-reply=s"], ESCAPED, "a &lt; b", 1)


class NotificationSignalTest(harness.ShellTestCase):
    launch = False

    def test_signals_of_the_wrong_type_are_ignored_and_a_later_click_works(self):
        recorder = NotificationRecorder(self)
        self.shell = self.start_shell(binary=observed.BINARY)
        self.main_window()
        self.wait_for_report(loaded("/"))
        self.run_js("""
            window.shown = new Notification('Report ready', {body: 'Case 12: signed out'});
            shown.onclick = () => harness.report('clicked');
            shown.onclose = () => harness.report('closed');
            return 1""")
        n = recorder.wait_for_notify()["id"]
        malformed = [  # (signal, its arguments, their type)
            ("ActionInvoked", f"('{n}', 'default')", "(ss)"),
            ("ActionInvoked", f"(uint32 {n},)", "(u)"),
            ("ActionInvoked", "('default',)", "(s)"),
            ("ActionInvoked", f"(int32 {n}, 'default')", "(is)"),
            ("ActionInvoked", f"(uint32 {n}, uint32 0)", "(uu)"),
            ("ActionInvoked", f"(uint32 {n}, 'default', 'more')", "(uss)"),
            ("ActionInvoked", "()", "()"),
            ("NotificationClosed", f"(uint32 {n}, 'dismissed')", "(us)"),
            ("NotificationClosed", f"(uint32 {n},)", "(u)"),
            ("NotificationClosed", "('1', '2')", "(ss)"),
            ("NotificationClosed", f"(uint32 {n}, uint32 2, uint32 3)", "(uuu)"),
        ]
        for signal, arguments, _ in malformed:
            recorder.send(signal, arguments)
        # Well typed, but not an action this notification has.
        recorder.invoke(n, "open-file:///etc/passwd")
        sent = [(c["signal"], c["type"]) for c in recorder.calls("Send")]
        self.assertEqual(sent, [(s, t) for s, _, t in malformed])

        recorder.click(n)
        self.wait_for_report("clicked")
        self.assertTrue(self.shell.alive())
        self.assertEqual(len(self.site.find_reports("clicked")), 1)
        self.assertEqual(self.site.find_reports("closed"), [])
        logged = [e for e in observed.events(self.shell, "log") if e["target"] == "notifications"]
        self.assertEqual(len(logged), len(malformed) + 1, logged)
        for (signal, _, type_string), entry in zip(malformed, logged):
            self.assertEqual(entry["level"], "warn")
            self.assertIn(signal, entry["message"])
            self.assertIn(f"of type {type_string} ", entry["message"])
        self.assertIn("open-file:///etc/passwd", logged[-1]["message"])

    def test_a_reply_of_the_wrong_type_is_no_notification(self):
        recorder = NotificationRecorder(self, "--notify-reply=s")
        self.shell = self.start_shell(binary=observed.BINARY)
        self.main_window()
        self.wait_for_report(loaded("/"))
        self.run_js("new Notification('One'); new Notification('Two'); return 1")

        def logged() -> list[dict]:
            return [e for e in observed.events(self.shell, "log")
                    if e["target"] == "notifications"]
        harness.wait_until(lambda: len(logged()) == 2, what="two diagnostics")
        self.assertEqual([c["summary"] for c in recorder.calls("Notify")], ["One", "Two"])
        for entry in logged():
            self.assertIn("did not show a notification", entry["message"])
        self.assertTrue(self.shell.alive())
        self.assertEqual(self.run_js("return 1 + 1"), 2)


if __name__ == "__main__":
    import unittest
    unittest.main()
