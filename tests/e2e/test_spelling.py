"""Spell checking in text fields in the user's language, and a context menu that holds what an
application needs and nothing that opens windows, downloads or moves through the history. Real
typing and right clicks (XTest); the menu's items as the shell's handler left them, printed by
build/tessamo-observed."""

import json

import harness
import observed
from harness import loaded, wait_until


PAGE = """
<style>
  body { margin: 20px; }
  textarea { font: 28px monospace; width: 600px; height: 120px; padding: 4px; }
  a, img { display: block; margin: 20px 0; font-size: 28px; }
</style>
<textarea id="text" spellcheck="true"></textarea>
<a id="link" href="/elsewhere">a link on the site</a>
<img id="image" width="120" height="80"
     src="data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='120' height='80'%3E%3Crect width='120' height='80' fill='teal'/%3E%3C/svg%3E">
"""

# What never belongs in the menu: new windows, downloads, history, and the inspector outside
# development builds.
FORBIDDEN = {
    "open-link-in-new-window", "download-link-to-disk", "open-image-in-new-window",
    "download-image-to-disk", "open-frame-in-new-window", "open-video-in-new-window",
    "open-audio-in-new-window", "download-video-to-disk", "download-audio-to-disk", "go-back",
    "go-forward", "stop", "reload", "open-link", "inspect-element",
}


class ContextMenuCase(harness.ShellTestCase):
    launch = False
    language_env: dict = {}

    def prepare(self):
        self.site.add_page("/", PAGE, head='<script src="/harness.js"></script>')

    def setUp(self):
        super().setUp()
        self.shell = self.start_shell(binary=observed.BINARY, env=self.language_env)
        self.main = self.main_window()
        self.wait_for_report(loaded("/"))

    def menus(self) -> list[dict]:
        return observed.events(self.shell, "menu")

    def centre(self, element: str, dx: int | None = None) -> tuple[int, int]:
        r = self.run_js(f"const r = document.getElementById({json.dumps(element)})"
                        ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]")
        x = r[0] + (r[2] / 2 if dx is None else dx)
        return int(x), int(r[1] + min(r[3] / 2, 24))

    def right_click(self, x: int, y: int) -> list[dict]:
        before = len(self.menus())
        self.x.click(self.main, x, y, button=3)
        menu = wait_until(lambda: self.menus()[before:] and self.menus()[before], 30,
                          what="the context menu")
        self.x.key("Escape")
        return menu["items"]

    def type_in_text_area(self, text: str) -> None:
        self.x.click(self.main, *self.centre("text"))
        self.x.type_text(text)
        wait_until(lambda: self.run_js("return document.getElementById('text').value") == text,
                   30, what="the typed text")

    def assert_allowed(self, items: list[dict]) -> set[str]:
        actions = {i["action"] for i in items}
        self.assertFalse(actions & FORBIDDEN, items)
        self.assertNotEqual(items[0]["action"], "separator")
        self.assertNotEqual(items[-1]["action"], "separator")
        return actions

    def guesses(self, items: list[dict]) -> list[str]:
        return [i["label"].replace("_", "") for i in items if i["action"] == "spelling-guess"]


class EnglishTest(ContextMenuCase):
    language_env = {"LANG": "C.UTF-8", "LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None}

    def test_misspelt_word_gets_guesses_and_add_to_dictionary(self):
        self.type_in_text_area("recieve ")
        x, y = self.centre("text", dx=40)
        items = self.right_click(x, y)
        actions = self.assert_allowed(items)
        self.assertIn("receive", self.guesses(items))
        self.assertIn("learn-spelling", actions)
        self.assertIn("paste", actions)

    def test_links_and_images_can_be_copied_only(self):
        cases = [("link", {"copy-link-to-clipboard"}), ("image", {"copy-image-to-clipboard"})]
        for element, wanted in cases:
            with self.subTest(element=element):
                items = self.right_click(*self.centre(element, dx=20))
                actions = self.assert_allowed(items)
                self.assertTrue(wanted <= actions, items)
        # The page itself offers only back, forward and reload: no menu at all. The next menu
        # that shows is the link's.
        before = len(self.menus())
        self.x.click(self.main, 700, 600, button=3)
        items = self.right_click(*self.centre("link", dx=20))
        self.assertEqual(len(self.menus()), before + 1)
        self.assertEqual({i["action"] for i in items}, {"copy-link-to-clipboard"})


class GermanTest(ContextMenuCase):
    language_env = {"LANGUAGE": "de_DE:en", "LANG": "de_DE.UTF-8", "LC_ALL": None,
                    "LC_MESSAGES": None}

    def test_the_users_language_is_checked(self):
        self.type_in_text_area("Hauss ")
        items = self.right_click(*self.centre("text", dx=30))
        self.assert_allowed(items)
        self.assertIn("Haus", self.guesses(items))


if __name__ == "__main__":
    import unittest
    unittest.main()
