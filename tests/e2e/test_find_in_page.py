"""Find in page in the main window: Ctrl+F opens the find bar, the search follows the typing,
Enter / F3 go to the next match and Shift+Enter / Shift+F3 to the previous one, Escape closes
the bar and gives the focus back to the page. Real key presses (XTest); where the search stands
read back from the page's selection."""

import harness
from harness import loaded, wait_until

PAGE = """
<p id="m1">An apple a day.</p>
<p id="other">Nothing here but pears.</p>
<p id="m2">Apple pie, again.</p>
<p id="m3">The last APPLE.</p>
<script>
  addEventListener('keydown', e => harness.report('key', e.key));
  // Each key typed into the page as one report at its release: the events the page saw for it
  // (press, text, release) in their order.
  let events = [];
  for (const type of ['keydown', 'keypress', 'keyup'])
    addEventListener(type, e => {
      events.push([type, e.key]);
      if (type === 'keyup')
        harness.report('typed', events.splice(0));
    });
</script>
"""


class FindInPageTest(harness.ShellTestCase):
    def prepare(self):
        self.site.add_page("/", PAGE)

    def selected(self) -> list:
        return self.run_js("const s = getSelection(); if (!s.rangeCount) return null;"
                           " return [s.anchorNode.parentElement.id, s.toString().toLowerCase()]")

    def wait_selected(self, element: str) -> None:
        wait_until(lambda: self.selected() == [element, "apple"], 30,
                   what=f"the match in #{element} to be selected")

    def test_find_next_previous_and_close(self):
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        wait_until(lambda: self.x.active_window() == main, 30, what="main to have the focus")
        seq = self.site.last_seq()
        self.x.key("ctrl+f")
        # The Control press reaches the page before the bar opens; its report may come later.
        self.wait_for_report(lambda r: r["kind"] == "key" and r["data"] == "Control", after=seq)
        seq = self.site.last_seq()
        self.x.type_text("apple")
        # Incremental: the first match is found while typing, and the keys went to the bar.
        self.wait_selected("m1")
        # (keys, the match then selected): forwards and backwards, wrapping at both ends.
        steps = [("Return", "m2"), ("F3", "m3"), ("Return", "m1"), ("shift+Return", "m3"),
                 ("shift+F3", "m2"), ("shift+Return", "m1")]
        for keys, element in steps:
            with self.subTest(keys=keys):
                self.x.key(keys)
                self.wait_selected(element)
        # None of the keys reached the page while the bar had them.
        self.assertEqual([r["data"] for r in self.site.find_reports("key") if r["seq"] > seq], [])
        # Escape: the bar closes and the page has the focus again.
        seq = self.site.last_seq()
        self.x.key("Escape")
        self.wait_for_report("focus", after=seq)
        self.assertEqual(self.selected(), ["m1", "apple"])  # the last match stays selected
        # The next key typed arrives in the page whole: press, text and release, none lost on
        # the way from the closing bar to the page.
        seq = self.site.last_seq()
        self.x.key("x")
        typed = self.wait_for_report(lambda r: r["kind"] == "typed" and
                                     r["data"][-1] == ["keyup", "x"], after=seq)["data"]
        self.assertEqual(typed, [["keydown", "x"], ["keypress", "x"], ["keyup", "x"]])
